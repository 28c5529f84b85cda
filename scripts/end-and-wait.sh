# Sourced by the benchmark scripts.
# Ends a process this script started and waits until it is gone (at most 10 s, then SIGKILL), so that
# nothing still writes into the folders removed next: a child is reaped with wait, nginx's master (a
# daemon) and a wrk started in a subshell, which are not this shell's children, are polled until they are
# gone or only a zombie is left for init to reap.
end_and_wait() {  # pid [signal]
  local pid=$1 sig=${2:-TERM}
  [ -n "$pid" ] || return 0
  kill -"$sig" "$pid" 2>/dev/null || return 0
  wait "$pid" 2>/dev/null
  for _ in $(seq 200); do
    case $(ps -o stat= -p "$pid") in "" | Z*) return 0 ;; esac
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Closes every descriptor this shell was handed beyond 0-2 (a lock taken with flock, make's jobserver
# pipe), so that no server or nginx started from it holds one: a daemon that outlives the script, as
# nginx's master would if the script were killed outright, would keep such a lock held.
close_inherited_fds() {
  local fd
  for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    # 255 is the script bash is reading.
    [ "$fd" -gt 2 ] 2>/dev/null && [ "$fd" -ne 255 ] && eval "exec $fd>&-"
  done
  return 0
}
