# Sourced by the benches that run the whole program: a temporary home in which the agreement is
# taken as accepted (so that start-up shows no modal window), the environment that points the
# program and git at it (run_env), and the timing helpers. The home goes when the shell ends.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/share/Brantel" "$home/.cache"
echo '{"eula_accepted": true}' >"$home/.local/share/Brantel/eula_acceptance.json"
run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
         XDG_CACHE_HOME="$home/.cache" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null)

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
