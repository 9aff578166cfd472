// The OSMesa peer: a fixed-function OpenGL program as its users write one. It keeps one context
// and one vertex buffer, and never reads rad's back buffer.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include "bench/peer.h"

namespace {

constexpr int peer_width = 320;
constexpr int peer_height = 240;

OSMesaContext peer_context;
std::vector<uint8_t> peer_pixels; // RGBA, bottom row first
GLuint peer_buffer;
GLsizei peer_vertices;

} // namespace

bool peer_start(std::string& message)
{
    peer_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (peer_context == nullptr) {
        message = "OSMesaCreateContextExt failed";
        return false;
    }
    peer_pixels.assign(static_cast<size_t>(peer_width) * peer_height * 4, 0);
    if (!OSMesaMakeCurrent(peer_context, peer_pixels.data(), GL_UNSIGNED_BYTE, peer_width,
                           peer_height)) {
        message = "OSMesaMakeCurrent failed";
        OSMesaDestroyContext(peer_context);
        peer_context = nullptr;
        return false;
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    message = renderer != nullptr ? renderer : "(no renderer name)";

    glViewport(0, 0, peer_width, peer_height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_RESCALE_NORMAL);
    // Half ambient and half diffuse: a face turned to the light is white, one edge-on mid grey,
    // as rad's 127 + 127·cos does for the faces the light reaches.
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat diffuse[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

bool peer_upload(const Object3D& object)
{
    std::vector<GLfloat> data;
    data.reserve(static_cast<size_t>(object.face_count) * 18);
    for (int32_t i = 0; i < object.face_count; ++i) {
        const Vector3& n = object.face_normals[i];
        for (const int32_t j : object.faces[i].indices) {
            const Vector3& p = object.vertices[j];
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
    }
    if (peer_buffer == 0)
        glGenBuffers(1, &peer_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, peer_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)),
                 data.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(GLfloat), nullptr);
    glNormalPointer(GL_FLOAT, 6 * sizeof(GLfloat),
                    reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    peer_vertices = static_cast<GLsizei>(object.face_count) * 3;
    return glGetError() == GL_NO_ERROR;
}

void peer_frame(const Matrix4& transform, float camera_distance, float focal_length,
                const Vector3& light)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // rad's view space has y down and z away from the eye; OpenGL's eye space has y up and looks
    // down -z. Turning half round the x axis maps one onto the other (and keeps the winding).
    const double n = 1.0;
    const double f = static_cast<double>(focal_length);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-160.0 / f * n, 160.0 / f * n, -120.0 / f * n, 120.0 / f * n, n, 100000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat towards[] = {light.x, -light.y, -light.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, towards);
    const float* t = transform.m;
    const GLfloat modelview[16] = {
        t[0],   -t[4], -t[8], 0.0f,  t[1],
        -t[5],  -t[9], 0.0f,  t[2],  -t[6],
        -t[10], 0.0f,  t[3],  -t[7], -(t[11] + camera_distance),
        1.0f,
    };
    glLoadMatrixf(modelview);
    glDrawArrays(GL_TRIANGLES, 0, peer_vertices);
    glFinish();
}

void peer_picture(std::vector<uint8_t>& grey)
{
    grey.assign(static_cast<size_t>(peer_width) * peer_height, 0);
    for (int row = 0; row < peer_height; ++row)
        for (int column = 0; column < peer_width; ++column)
            grey[static_cast<size_t>(row) * peer_width + column] =
                peer_pixels[(static_cast<size_t>(peer_height - 1 - row) * peer_width + column) * 4];
}

void peer_stop()
{
    if (peer_buffer != 0)
        glDeleteBuffers(1, &peer_buffer);
    peer_buffer = 0;
    if (peer_context != nullptr)
        OSMesaDestroyContext(peer_context);
    peer_context = nullptr;
}
