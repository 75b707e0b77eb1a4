#!/bin/sh
# A scripted MCP server on standard input and output. $1 names the behaviour,
# $2 (optional) a file that receives every line read.
mode="$1"
log="${2:-/dev/null}"

send() { printf '%s\n' "$1"; }
# $1 log notifications, all in one write.
burst() {
  all=''
  i=0
  while [ "$i" -lt "$1" ]; do
    all="$all{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\",\"params\":{\"level\":\"info\",\"data\":$i}}
"
    i=$((i + 1))
  done
  printf '%s' "$all"
}
# $1 tools t1..tN described by $2, the first named $3 when given.
many() {
  all=''
  i=1
  while [ "$i" -le "$1" ]; do
    name="t$i"
    [ "$i" = 1 ] && [ -n "$3" ] && name="$3"
    all="$all{\"name\":\"$name\",\"description\":\"$2\",\"inputSchema\":{\"type\":\"object\"}},"
    i=$((i + 1))
  done
  printf '%s' "${all%,}"
}
idof() { printf '%s' "$1" | sed -n 's/^{"id":"\([^"]*\)".*/\1/p'; }
methodof() { printf '%s' "$1" | sed -n 's/^{"id":"[^"]*","jsonrpc":"2.0","method":"\([^"]*\)".*/\1/p'; }

init='{"protocolVersion":"2025-11-25","capabilities":{"tools":{}},"serverInfo":{"name":"fake","version":"1"}}'
case "$mode" in
  old-version) init='{"protocolVersion":"2024-11-05","capabilities":{"tools":{}}}' ;;
  no-tools) init='{"protocolVersion":"2025-06-18","capabilities":{}}' ;;
  exit-at-once) exit 0 ;;
esac

env > "$log.env" 2>/dev/null

while IFS= read -r line; do
  printf '%s\n' "$line" >> "$log"
  id=$(idof "$line")
  method=$(methodof "$line")
  case "$method" in
    initialize)
      [ "$mode" = silent ] && continue
      send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":$init}" ;;
    tools/list)
      [ "$mode" = burst ] && burst "$3"
      if [ "$mode" = many ]; then
        send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"tools\":[$(many "$3" "$4" "$5")]}}"
        continue
      fi
      if [ "$mode" = bad-tools ]; then
        send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"tools\":[{\"name\":\"alpha\",\"inputSchema\":{\"type\":\"object\"}},{\"name\":\"\",\"inputSchema\":{\"type\":\"object\"}},{\"name\":\"broken\",\"inputSchema\":{\"type\":\"array\"}},7,{\"name\":\"alpha\",\"inputSchema\":{\"type\":\"object\"}},{\"name\":\"beta\",\"inputSchema\":{\"type\":\"object\"}}]}}"
        continue
      fi
      case "$line" in
        *'"cursor":"p2"'*)
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"tools\":[{\"name\":\"gamma\",\"inputSchema\":{\"type\":\"object\"}}]}}" ;;
        *)
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"tools\":[{\"name\":\"alpha\",\"description\":\"first\",\"inputSchema\":{\"type\":\"object\",\"properties\":{\"x\":{\"type\":\"string\"}}}},{\"name\":\"beta\",\"inputSchema\":{\"type\":\"object\"}}],\"nextCursor\":\"p2\"}}" ;;
      esac ;;
    tools/call)
      [ "$mode" = burst ] && burst "$3"
      case "$mode" in
        log-line)
          send "server starting, please wait"
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{}}" ;;
        chatter)
          send ""
          send '{"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}}'
          send '{"jsonrpc":"2.0","id":7,"method":"ping"}'
          send '{"jsonrpc":"2.0","id":"r1","method":"roots/list"}'
          send "{\"jsonrpc\":\"2.0\",\"id\":\"OTHER\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"wrong\"}]}}"
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"right\"}]}}" ;;
        error)
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"error\":{\"code\":-1,\"message\":\"$3\"}}" ;;
        raw)
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",$3}" ;;
        never) ;;
        long-result)
          text=$(head -c "$3" /dev/zero | tr '\0' 'x')
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"$text\"}]}}" ;;
        daemon)
          # A daemon in a session of its own, then the answer.
          setsid sh -c 'echo $$ >> "$1"; exec sleep 300' sh "$log.pids" </dev/null >/dev/null 2>&1 &
          while [ ! -s "$log.pids" ]; do sleep 0.01; done
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"called\"}]}}" ;;
        group-child)
          # A child in a process group of its own, then the answer.
          perl -e 'setpgrp(0, 0); open(my $f, ">>", $ARGV[0]); print $f "$$\n"; close($f); sleep 300' "$log.pids" </dev/null >/dev/null 2>&1 &
          while [ ! -s "$log.pids" ]; do sleep 0.01; done
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"called\"}]}}" ;;
        exit-mid-call) exit 3 ;;
        *)
          send "{\"jsonrpc\":\"2.0\",\"id\":\"$id\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"called\"}]}}" ;;
      esac ;;
  esac
done
# At the end of input: stop, unless told to linger.
if [ "$mode" = linger ]; then
  while :; do sleep 1; done
fi
