# Sourced by the bench scripts that run the game as a player would.
# The player's saved settings (a volume, a mute, a window's size) neither
# change what is measured nor are changed by it.
export GOURDFRAY_NO_SETTINGS=1

# NAME=PROGRAM pairs with each program as a full path, in the array
# `pairs` (the runs start in folders of their own); 1 when one is missing.
full_paths() {
    local pair path
    pairs=()
    for pair in "$@"; do
        path=$(realpath -e -- "${pair#*=}") || { echo "no such program: ${pair#*=}" >&2; return 1; }
        pairs+=("${pair%%=*}=$path")
    done
}
