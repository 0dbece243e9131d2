#!/usr/bin/env bash
# The launcher end to end on loopback: packs the sample content as version A (installed) and
# versions B and C (on the content server), starts lumora-devserver as gate and content
# server, and runs lumora-shell: the check hot-updates A to B and enters the game; the game
# asks the gate again in the background, which now offers C; the game asks for a soft restart,
# which shows the loading screen again, hot-updates to C and enters the game a second time.
# The lobby's notice page shows in the run's screenshot (WORK_DIR/screenshot.png).
#   scripts/run-demo.sh BUILD_DIR [WORK_DIR]
# Exit status: the shell's (0 when both updates completed and the game started twice).
set -euo pipefail
build=${1:?usage: run-demo.sh BUILD_DIR [WORK_DIR]}
work=${2:-$build/demo}
src=$(cd "$(dirname "$0")/.." && pwd)/sample
vA=1.0.1009008000
vB=1.0.1009008001
vC=1.0.1009008002

rm -rf "$work"
mkdir -p "$work"
echo "== packing version $vA (the installed package) and $vB (the hot update)"
"$build/tools/lumora-pack/lumora-pack" "$src" --app "$work/app" --server "$work/content" >/dev/null
cp -r "$src" "$work/src-b"
sed -i "s/\"version\": \"$vA\"/\"version\": \"$vB\"/" "$work/src-b/pack.json"
echo "changed in version $vB" > "$work/src-b/assets/Text/hotupdate_note.txt"
"$build/tools/lumora-pack/lumora-pack" "$work/src-b" --app "$work/app-b" --server "$work/content" >/dev/null
echo "== packing version $vC (the update found while the game runs)"
cp -r "$src" "$work/src-c"
sed -i "s/\"version\": \"$vA\"/\"version\": \"$vC\"/" "$work/src-c/pack.json"
echo "changed again in version $vC" > "$work/src-c/assets/Text/hotupdate_note.txt"
"$build/tools/lumora-pack/lumora-pack" "$work/src-c" --app "$work/app-c" --server "$work/content" >/dev/null

cat > "$work/release.txt" <<REL
# What the gate answers: hot update to $vB; from the second check on (the game's background
# check and the check after the restart) hot update to $vC.
update_type = 3
target = $vB
target@2 = $vC
REL
"$build/tools/lumora-devserver/lumora-devserver" --release "$work/release.txt" --content "$work/content" \
  --record "$work/events.ndjson" --seconds 120 > "$work/devserver.out" 2> "$work/devserver.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^devserver ' "$work/devserver.out" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/^devserver /{print $2}' "$work/devserver.out")
echo "== lumora-devserver on 127.0.0.1:$port (gate and content server)"
# The installed package points at this server.
sed -i "s#http://127.0.0.1:[0-9]*#http://127.0.0.1:$port#g" "$work/app/config.json"

# The game server of the sample game, with the sample's protocol; the game finds it through
# the "GameServer" of its stage in config.json.
"$build/tools/lumora-netdev/lumora-netdev" --seconds 120 --schema "$src/proto/protocol.pb" > "$work/netdev.out" &
game=$!
trap 'kill $server $game 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^game ' "$work/netdev.out" 2>/dev/null && break; sleep 0.05; done
gport=$(awk '/^game /{print $2}' "$work/netdev.out")
echo "== game server on 127.0.0.1:$gport"
sed -i "s#\"GameServer\": \"127.0.0.1:[0-9]*\"#\"GameServer\": \"127.0.0.1:$gport\"#" "$work/app/config.json"

echo "== lumora-shell run: check, hot update $vA -> $vB, the game; background check, restart, hot update -> $vC, the game again"
status=0
"$build/app/lumora-shell" run --app "$work/app" --data "$work/doc" --log-level Debug --seconds 90 --no-view \
  --screenshot "$work/screenshot.png" \
  2>&1 | grep -E --line-buffered "GateUrl|不需要更新|正常热更|download_files|downloadFile:|UpdateRes|FinishHotUpdate|gotoGame|Get remote|Invalid|doStartGame|进入重启环节|sample: |CallFromJS|CallOnLoaded|CallOnError|screenshot: |lumora-shell (stopped|.* started)" \
  | tee "$work/shown.log" || status=$?
echo "== document area now claims version $(cat "$work/doc/version.txt")"
test "$(cat "$work/doc/version.txt")" = "$vC" || { echo "run-demo: the document area does not claim $vC"; status=1; }
echo "== the gate recorded $(wc -l < "$work/events.ndjson") requests"
# The game ran twice: login, connection, a request and its decoded answer; between the two
# entries the background check found $vC and the game restarted into it.
for line in "sample: login ok" "sample: connected to the game server" "sample: answer net.LoginAck" \
            "sample: the gate offers version $vC while $vB runs: restarting" "doStartGame" \
            "sample: entered the game again after the restart: running version $vC" "sample: every step done" \
            "CallFromJS[notice shown" "screenshot: web page file://"; do
  grep -qF "$line" "$work/shown.log" || { echo "run-demo: the run did not log '$line'"; status=1; }
done
test "$(grep -c "gotoGame" "$work/shown.log")" -ge 2 || { echo "run-demo: the game was not entered twice"; status=1; }
echo "== the lobby with its notice page: $work/screenshot.png"
exit $status
