#!/bin/sh
# Runs the sample game end to end (headless, bounded) and checks its log: the login, the
# connection, a request and its decoded answer, the lobby music, the intro timeline, the
# answer to the taps of a touch replay, and the exit status 0; and that the mixed audio
# written with --audio-out is not silence.
# usage: run_sample.sh SHELL APP_AREA DATA_DIR SOURCE_DIR
set -u
shell=$1 app=$2 data=$3 src=$4
rm -rf "$data"
log=$(mktemp)
"$shell" lua --fast --seconds 60 --app "$app" --data "$data" --touch-replay "$src/tests/game/sample/taps.replay" \
  --audio-out "$data/audio.wav" "$src/tests/game/sample/enter_game.lua" >"$log" 2>&1
status=$?
cat "$log"
for line in "sample: login ok" "sample: window Lobby/Main shown: " "sample: connected to the game server" "sample: request net.LoginReq" \
            "sample: answer net.LoginAck: code 0" "sample: answer net.HeroListAck: 40 heroes" \
            "sample: answer net.PingAck" "sample: advertising id from a worker thread" \
            "sample: lobby music plays: event:/Music/Main" "sample: intro timeline done" "sample: tap at 540, 300" \
            "sample: button sound plays: event:/UI/Tap" "sample: every step done"; do
  if ! grep -q "$line" "$log"; then
    echo "run_sample: missing log line '$line'"
    status=1
  fi
done
# The music and the taps were mixed: the output's loudest sample is well above silence.
if ! python3 - "$data/audio.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos, peak = 12, 0.0
while pos + 8 <= len(data):
    kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if kind == b'data':
        body = data[pos + 8:pos + 8 + size]
        peak = max(abs(v) for v in struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4]))
    pos += 8 + size + (size & 1)
sys.exit(0 if peak > 0.01 else 1)
PY
then
  echo "run_sample: the mixed audio is silent"
  status=1
fi
rm -f "$log"
exit $status
