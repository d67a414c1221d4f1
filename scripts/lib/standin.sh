# shellcheck shell=bash
# What the demo and the fleet drill share: the agent folder built and staged, a test CA with a
# server certificate, and the stand-in management server started on it. Sourced by bash
# scripts that run from the tree's root.

# build_stage [TARGET...]: builds the staged agent folder and the targets named with
# scripts/build; sets build to the build folder.
build_stage() {
  local first=${1:-QuilClientService} extra=() outputs=() output
  (( $# > 1 )) && extra=("${@:2}")
  # scripts/build configures the tree and builds the first target; then only the staged agent
  # folder follows (its registry tool included), not the suites, benchmarks and fuzz programs.
  build=$(scripts/build --target "$first" | tail -n 1)
  mapfile -t outputs < <(ninja -C "$build" -t targets all | cut -d: -f1)
  local wanted=("${extra[@]}")
  for output in "${outputs[@]}"; do
    case "$output" in stage/*) wanted+=("$output") ;; esac
  done
  cmake --build "$build" --target "${wanted[@]}" >&2
}

# make_test_ca DIR ADDRESS: DIR/ca.crt, a test CA, and DIR/server.crt and DIR/server.key, a
# server certificate for the IP address ADDRESS, both valid for two days.
make_test_ca() {
  local dir=$1 address=$2
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quil test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$address" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$address" > "$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
}

# start_standin_server OUT ARG...: the stand-in server with these arguments, its first lines in
# OUT; the command in the array server_prefix (none by default) runs it. Sets server_pid and,
# once it listens, port; fails with its output when it does not come up within ten seconds.
start_standin_server() {
  local out=$1
  shift
  # There before the server's own shell opens it: the wait below reads it at once.
  : > "$out"
  # shellcheck disable=SC2154 # the caller's, when it has one
  ${server_prefix[@]+"${server_prefix[@]}"} python3 tools/standin-server/standin_server.py "$@" > "$out" 2>&1 &
  # shellcheck disable=SC2034 # the caller's
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^LISTENING //p' "$out" | head -n 1)
    [[ -n "$port" ]] && return 0
    sleep 0.1
  done
  printf 'The stand-in server did not start:\n' >&2
  cat "$out" >&2
  return 1
}
