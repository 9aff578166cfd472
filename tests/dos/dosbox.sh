# The DOSBox set-up that RAD.EXE's tests and its benchmark share; they source this file. It
# only defines functions, and a function writes only the file it is given.

# dosbox_conf FILE [NAME=VALUE ...]: a DOSBox configuration for RAD.EXE, written to FILE: 16 MB
# with XMS and without EMS or UMBs (RAD.EXE takes an XMS block and must not meet a memory
# manager's virtual 8086 mode), the dynamic core at full speed, every frame drawn, the picture
# on a plain surface, no sound. Each NAME=VALUE replaces one of these or adds a setting that
# only some runs need:
#   memsize=MB   xms=true|false   core=dynamic|normal   cycles=max|"fixed N"
#   captures=DIR (where Ctrl+F5 puts screenshots)   autolock=false   aspect=false
dosbox_conf() {
    local file=$1
    shift
    local memsize=16 xms=true core=dynamic cycles=max captures= autolock= aspect=
    local setting
    for setting in "$@"; do
        case ${setting%%=*} in
        memsize | xms | core | cycles | captures | autolock | aspect) local "$setting" ;;
        *)
            echo "dosbox_conf: no setting named ${setting%%=*}" >&2
            return 1
            ;;
        esac
    done
    {
        echo "[sdl]"
        echo "output=surface"
        [ -z "$autolock" ] || echo "autolock=$autolock"
        echo "[dosbox]"
        echo "memsize=$memsize"
        [ -z "$captures" ] || echo "captures=$captures"
        echo "[render]"
        echo "frameskip=0"
        [ -z "$aspect" ] || echo "aspect=$aspect"
        echo "[cpu]"
        echo "core=$core"
        echo "cycles=$cycles"
        echo "[mixer]"
        echo "nosound=true"
        echo "[speaker]"
        echo "pcspeaker=false"
        echo "[dos]"
        echo "xms=$xms"
        echo "ems=false"
        echo "umb=false"
    } >"$file"
}
