// The peer where this build has no OSMesa: it never starts and says so.
#include "bench/peer.h"

bool peer_start(std::string& message)
{
    message = "not built: pkg-config found no osmesa (Debian's libosmesa6-dev); bench/setup.sh "
              "installs it";
    return false;
}

bool peer_upload(const Object3D&)
{
    return false;
}

void peer_frame(const Matrix4&, float, float, const Vector3&) {}

void peer_picture(std::vector<uint8_t>& grey)
{
    grey.assign(320 * 240, 0);
}

void peer_stop() {}
