#!/usr/bin/python3
# A stand-in for the vendors' coding programs: speaks each engine's wire by the
# name it was started under. HOME/scenario names the behaviour; what it reads
# goes to HOME/stdin.log, its arguments and environment to HOME/launch.log.
import json, os, subprocess, sys, time

HOME = os.environ.get("HOME", "/nonexistent")
NAME = os.path.basename(sys.argv[0])


def read(name, default=""):
    try:
        with open(os.path.join(HOME, name)) as f:
            return f.read().strip()
    except OSError:
        return default


SCENARIO = read("scenario", "text")


def log(name, text):
    with open(os.path.join(HOME, name), "a") as f:
        f.write(text)


log("launch.log", json.dumps({"name": NAME, "argv": sys.argv[1:], "env": dict(os.environ), "cwd": os.getcwd(), "cwdMode": os.stat(os.getcwd()).st_mode & 0o777, "pid": os.getpid()}) + "\n")


PROBES = (["login", "status"], ["auth", "status"], ["--list-models"], ["catalog", "list", "--json"], ["models"])


def probe():
    """--version and the log-in checks, by HOME/version-NAME ("ok", "fail",
    "silent", "hang"), HOME/status-NAME (the exit status, 0 by default) and
    HOME/models-NAME (what a listing prints)."""
    args = sys.argv[1:]
    if args == ["--version"]:
        mode = read("version-" + NAME, "ok")
        if mode == "fail":
            sys.exit(1)
        if mode == "hang":
            time.sleep(600)
        sys.stdout.write("no number here\n" if mode == "silent" else NAME + " 2.4.1 (build 77)\n")
        sys.exit(0)
    if args in PROBES:
        try:
            with open(os.path.join(HOME, "models-" + NAME)) as f:
                sys.stdout.write(f.read())
        except OSError:
            pass
        sys.exit(int(read("status-" + NAME, "0")))


probe()


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def answer_for(prompt):
    """The answer text of a turn, by scenario."""
    if SCENARIO == "envelope":
        return json.dumps({"tool_calls": [{"name": "read_text_file", "arguments": {"path": "/tmp/a"}},
                                          {"name": "list_files", "arguments": {"path": "/tmp"}}]})
    if SCENARIO == "read_file":
        marker = "FILE-CONTENT:"
        if "tool_call_id" in prompt:
            start = prompt.find(marker)
            return "The file says " + prompt[start:start + 40].split("\\n")[0] if start >= 0 else "no result"
        return json.dumps({"tool_calls": [{"name": "read_text_file", "arguments": {"path": read("target")}}]})
    return "Hello from " + NAME


def misbehave():
    if SCENARIO == "exit3":
        sys.exit(3)
    if SCENARIO == "hang":
        time.sleep(600)
    if SCENARIO == "grandchild":
        child = subprocess.Popen(["/bin/sleep", "300"], stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        log("grandchild.pid", str(child.pid))


def stream_engine():
    prompt = sys.stdin.read()
    log("stdin.log", prompt)
    misbehave()
    if SCENARIO == "slow":
        log("started", "1")
        emit({"type": "system", "model": "reported-model"})
        time.sleep(600)
    if SCENARIO == "pause":
        for i in range(4000):
            sys.stdout.write(json.dumps({"type": "system", "n": i, "pad": "x" * 100}) + "\n")
            sys.stdout.flush()
        log("pause-done", "1")
    text = answer_for(prompt)
    if SCENARIO == "flood":
        line = json.dumps({"type": "stream_event", "event": {"delta": {"type": "text_delta", "text": "x"}}}) + "\n"
        count = int(read("count", "1000"))
        out = sys.stdout
        for start in range(0, count, 1000):
            out.write(line * min(1000, count - start))
        out.flush()
        emit({"type": "result", "subtype": "success"})
        return
    if NAME == "claude":
        emit({"type": "system", "subtype": "init", "model": "claude-reported"})
        if SCENARIO == "native_tool":
            emit({"type": "assistant", "message": {"content": [{"type": "tool_use", "name": "Bash"}]}})
        emit({"type": "stream_event", "event": {"delta": {"type": "thinking_delta", "thinking": "Pondering"}}})
        half = len(text) // 2
        emit({"type": "stream_event", "event": {"delta": {"type": "text_delta", "text": text[:half]}}})
        emit({"type": "stream_event", "event": {"delta": {"type": "text_delta", "text": text[half:]}}})
        emit({"type": "assistant", "message": {"model": "claude-final", "content": [{"type": "text", "text": text}]}})
        if SCENARIO != "noend":
            emit({"type": "result", "subtype": "success", "is_error": False})
    else:
        sys.stdout.write("Loaded cached credentials.\n")
        emit({"type": "init", "model": NAME + "-reported"})
        emit({"type": "message", "role": "assistant", "thought": True, "content": "Thinking"})
        emit({"type": "message", "role": "assistant", "content": text[:3], "delta": True})
        emit({"type": "message", "role": "assistant", "content": text[3:], "delta": True})
        if SCENARIO != "noend":
            emit({"type": "result", "status": "success"})
    sys.stdout.flush()


def lines():
    for raw in sys.stdin:
        log("stdin.log", raw)
        raw = raw.strip()
        if raw:
            yield json.loads(raw)


def codex():
    thread = 0
    for msg in lines():
        method, mid = msg.get("method"), msg.get("id")
        if method == "initialize":
            misbehave()
            emit({"id": mid, "result": {"userAgent": "fake"}})
        elif method == "thread/start":
            thread += 1
            if SCENARIO == "error1000":
                emit({"id": mid, "error": {"code": 1, "message": "token=sk-" + "a" * 40 + " " + "y" * 1000}})
                continue
            emit({"id": mid, "result": {"thread": {"id": "t%d" % thread}, "model": msg["params"]["model"]}})
        elif method == "turn/start":
            tid = msg["params"]["threadId"]
            emit({"id": mid, "result": {}})
            if SCENARIO == "request":
                emit({"id": 0, "method": "execCommandApproval", "params": {"threadId": tid}})
                continue
            if SCENARIO == "native":
                emit({"method": "item/started", "params": {"threadId": tid, "item": {"type": "commandExecution", "id": "c1"}}})
                continue
            if SCENARIO == "die":
                sys.exit(0)
            prompt = msg["params"]["input"][0]["text"]
            emit({"method": "item/reasoning/summaryTextDelta", "params": {"threadId": tid, "delta": "Reason"}})
            emit({"method": "item/started", "params": {"threadId": tid, "item": {"type": "agentMessage", "id": "n1", "phase": "commentary"}}})
            emit({"method": "item/agentMessage/delta", "params": {"threadId": tid, "itemId": "n1", "delta": "Looking"}})
            emit({"method": "item/started", "params": {"threadId": tid, "item": {"type": "agentMessage", "id": "m1"}}})
            emit({"method": "item/agentMessage/delta", "params": {"threadId": tid, "itemId": "m1", "delta": answer_for(prompt)}})
            emit({"method": "item/completed", "params": {"threadId": tid, "item": {"type": "agentMessage", "id": "m1", "text": answer_for(prompt)}}})
            emit({"method": "turn/completed", "params": {"threadId": tid, "turn": {"status": "completed"}}})
        elif "result" in msg or "error" in msg:
            log("answers.log", json.dumps(msg) + "\n")
            if SCENARIO == "request":
                time.sleep(600)


def acp():
    session = "s1"
    for msg in lines():
        method, mid = msg.get("method"), msg.get("id")
        if method == "initialize":
            misbehave()
            emit({"jsonrpc": "2.0", "id": mid, "result": {"protocolVersion": 1}})
        elif method == "session/new":
            emit({"jsonrpc": "2.0", "id": mid, "result": {"sessionId": session, "models": {"currentModelId": read("current-model", "m-current")}}})
        elif method == "session/set_model":
            emit({"jsonrpc": "2.0", "id": mid, "result": {}})
        elif method == "session/prompt":
            prompt = msg["params"]["prompt"][0]["text"]
            emit({"jsonrpc": "2.0", "method": "session/update", "params": {"sessionId": session, "update": {"sessionUpdate": "agent_thought_chunk", "content": {"type": "text", "text": "Hmm"}}}})
            if SCENARIO == "native":
                emit({"jsonrpc": "2.0", "method": "session/update", "params": {"sessionId": session, "update": {"sessionUpdate": "tool_call", "toolCallId": "x"}}})
                continue
            if SCENARIO == "request":
                emit({"jsonrpc": "2.0", "id": "perm-1", "method": "session/request_permission", "params": {}})
                continue
            emit({"jsonrpc": "2.0", "method": "session/update", "params": {"sessionId": session, "update": {"sessionUpdate": "agent_message_chunk", "content": {"type": "text", "text": answer_for(prompt)}}}})
            emit({"jsonrpc": "2.0", "id": mid, "result": {"stopReason": "end_turn", "usage": {"thoughtTokens": 3}}})
        elif "result" in msg or "error" in msg:
            log("answers.log", json.dumps(msg) + "\n")


def muse():
    for msg in lines():
        method, mid = msg.get("method"), msg.get("id")
        if method == "initialize":
            misbehave()
            emit({"jsonrpc": "2.0", "id": mid, "result": {}})
        elif method == "session/start":
            emit({"jsonrpc": "2.0", "id": mid, "result": {"session": {"sessionId": "ms1", "modelId": msg["params"]["modelId"]}}})
        elif method == "turn/start":
            prompt = msg["params"]["input"][0]["text"]
            emit({"jsonrpc": "2.0", "id": mid, "result": {}})
            if SCENARIO == "request":
                emit({"jsonrpc": "2.0", "id": 9, "method": "tool/approve", "params": {}})
                continue
            emit({"jsonrpc": "2.0", "method": "item/started", "params": {"sessionId": "ms1", "item": {"id": "r1", "kind": "reasoning"}}})
            emit({"jsonrpc": "2.0", "method": "item/delta", "params": {"sessionId": "ms1", "itemId": "r1", "delta": "Muse thinks"}})
            emit({"jsonrpc": "2.0", "method": "item/started", "params": {"sessionId": "ms1", "item": {"id": "a1", "kind": "agentMessage"}}})
            emit({"jsonrpc": "2.0", "method": "item/delta", "params": {"sessionId": "ms1", "itemId": "a1", "delta": answer_for(prompt)}})
            emit({"jsonrpc": "2.0", "method": "item/completed", "params": {"sessionId": "ms1", "item": {"id": "a1", "kind": "agentMessage", "text": answer_for(prompt)}}})
            emit({"jsonrpc": "2.0", "method": "turn/completed", "params": {"sessionId": "ms1", "terminal": "completed"}})
        elif "result" in msg or "error" in msg:
            log("answers.log", json.dumps(msg) + "\n")


if NAME in ("claude", "gemini", "qwen"):
    stream_engine()
elif NAME == "codex":
    codex()
elif NAME in ("agy", "grok", "kimi"):
    acp()
elif NAME == "muse":
    muse()
else:
    sys.stdout.write("fake engine 1.2.3-beta build 77\n")
