#!/bin/sh
# Runs the sample game end to end (headless, bounded) and checks its log: the login, the
# connection, a request and its decoded answer, and the exit status 0.
# usage: run_sample.sh SHELL APP_AREA DATA_DIR SOURCE_DIR
set -u
shell=$1 app=$2 data=$3 src=$4
rm -rf "$data"
log=$(mktemp)
"$shell" lua --fast --seconds 60 --app "$app" --data "$data" "$src/tests/game/sample/enter_game.lua" >"$log" 2>&1
status=$?
cat "$log"
for line in "sample: login ok" "sample: window Lobby/Main shown: " "sample: connected to the game server" "sample: request net.LoginReq" \
            "sample: answer net.LoginAck: code 0" "sample: answer net.HeroListAck: 40 heroes" \
            "sample: answer net.PingAck" "sample: advertising id from a worker thread" "sample: every step done"; do
  if ! grep -q "$line" "$log"; then
    echo "run_sample: missing log line '$line'"
    status=1
  fi
done
rm -f "$log"
exit $status
