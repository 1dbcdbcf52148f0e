#!/usr/bin/env python3
"""Stand-in for the web services the products talk to, for their tests.

Python 3's standard library only. Listens on 127.0.0.1 on a free port
(never one of 49152-49161, which the sign-in listener needs), speaks
HTTP/1.1 with Content-Length, writes the port to --port-file once it is
listening, and answers every request the way the behaviour file says. With
--cert and --key it speaks https instead.

The behaviour file is read again for every request, so a test can change
it between requests. It holds a JSON object:

  {"routes": {"POST /models": {...}, "/models": {...}}, "default": {...}}

A request takes the first behaviour found under "METHOD raw-path",
"METHOD path", "raw-path", "path" (the path without its query), and else
"default"; a missing file or an unparsable one drops the connection. A
behaviour is an object of these keys, all optional:

  status        HTTP status (200)
  body          the reply body as text ("")
  json          any JSON value, sent as the body instead of "body"
  size          a body of that many bytes instead ("x" repeated)
  content_type  Content-Type of the reply ("application/json")
  headers       more reply headers, an object
  delay         seconds to wait before replying
  hold          a file's path: the reply waits until the file exists (a
                minute at most), so that a test decides when it comes
  stall         seconds to read the request and then send nothing; notes
                when the client goes away
  trickle       seconds to send a status line and headers promising a
                large body, then a few bytes every 100 ms (enough for
                libcurl's low-speed limit); notes when the client goes away
  drop          "before_reply" (or true): close without a reply;
                "mid_body": send the headers and half the body, then close
  raw           text sent as it is, instead of a formed reply
  auth          "issued": answer 401 unless the request carries a bearer
                token that "login" issued (so a session renewed here is
                taken and any other refused); then the rest applies
  login         an OAuth 2 token endpoint for the refresh grant, an object:
                  expires_in  lifetime of the tokens it issues (3600)
                  user        the identity token's "cognito:username" ("ada")
                  refresh     "none": answers carry no refresh token (the
                              default); "rotate": each answer carries a new
                              one, and a refresh token used before is refused
                              with 400 invalid_grant
                It answers 400 unsupported_grant_type for another grant and
                400 invalid_request without a refresh token. The grant
                "authorization_code" takes a code that "login_page" issued,
                once: its client id, redirect URI and the S256 of the
                code verifier must match what the page was given, else 400
                invalid_grant. Its answers carry a refresh token.
  login_page    the login service's browser page ("GET /login"), an object:
                  outcome     "code" (the default): a 302 to the redirect URI
                              with a new code and the state echoed;
                              "error": with "error" and "error_description"
                              instead of a code; "bare": the state only
                  error, error_description   for "error"
                It answers 400 invalid_request when a query parameter of the
                authorization request is missing or wrong. Codes hold "/"
                and "+", so they reach the redirect percent-encoded.
  service       "assistant": answer as the assistant and account services
                do, with realistic JSON, for the routes of models,
                conversations, rounds, the user ("me", "me/users/<id>") and
                datasets; the dataset's "url" points at this server's own
                "/upload/<id>" route with a query string, whose PUT answers
                200 unless a route says otherwise. Any other route: 404.
                It keeps state for the server's life: a created conversation
                (POST "products/<p>/conversations" or "rounds/<id>/
                conversations") gets a new id ("cv-N") and, when empty, a new
                system round holding the body's "settings" and
                "welcomeMessage"; POST "conversations/<id>/rounds" stores
                the posted rounds under new ids ("rd-N"), each the child of
                the one before, answers an assistant round with settings of
                its own and an empty description, appends them to the
                conversation, and sends a plan; PATCH "rounds/<id>" writes
                the round's description for the "verbosity" sent; GET
                "rounds/<id>" answers a stored round, else a made-up one.
                The 45 conversations it pages are fixed.
  dataset_user  with "service": the one user who may create datasets: a
                dataset POST whose bearer token "login" issued for anyone
                else (or did not issue) answers 403 with an "errorMessage"

Every request is appended to --log-file as one JSON object per line:
{"event": "request", "method", "path" (raw, with the query), "headers",
"body", "segments" (the path's segments, each decoded), "query" (each
parameter's decoded values), and, for a body that is JSON, "body_json" and,
for an object, "body_keys" (its keys in the order sent)}; a client that goes
away while stalled or trickled to adds {"event": "client_closed"}. The server ends itself when the process given
by --parent-pid is gone, or after --lifetime seconds.
"""

import argparse
import base64
import hashlib
import itertools
import json
import os
import select
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlencode

RESERVED_PORTS = range(49152, 49162)

log_lock = threading.Lock()


def log_event(path, event):
    line = json.dumps(event)
    with log_lock:
        with open(path, "a", encoding="utf-8") as log:
            log.write(line + "\n")
            log.flush()


class LoginState:
    """What the token endpoint has issued and seen, for the server's life."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counter = itertools.count(1)
        self.issued_access = set()
        self.access_users = {}
        self.used_refresh = set()
        self.codes = {}
        self.used_codes = set()


def base64_url(data):
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


def make_id_token(user):
    header = base64_url(json.dumps({"alg": "RS256", "typ": "JWT"}).encode("utf-8"))
    claims = base64_url(json.dumps({"sub": user, "cognito:username": user}).encode("utf-8"))
    return header + "." + claims + "." + base64_url(b"signature")


def issue_tokens(state, config, refresh_token=None):
    """A token answer with new tokens; under state.lock."""
    n = next(state.counter)
    access = "access-issued-%d" % n
    state.issued_access.add(access)
    state.access_users[access] = config.get("user", "ada")
    answer = {
        "id_token": make_id_token(config.get("user", "ada")),
        "access_token": access,
        "token_type": "Bearer",
        "expires_in": int(config.get("expires_in", 3600)),
    }
    if refresh_token is not None:
        answer["refresh_token"] = refresh_token % n
    return answer


def code_grant_answer(state, config, form):
    """The authorization-code grant of a code the login page issued."""
    code = form.get("code", [""])[0]
    verifier = form.get("code_verifier", [""])[0]
    with state.lock:
        issued = state.codes.get(code)
        if issued is None or code in state.used_codes:
            return 400, {"error": "invalid_grant", "error_description": "unknown or used code"}
        state.used_codes.add(code)
        challenge = base64_url(hashlib.sha256(verifier.encode("ascii", "replace")).digest())
        if not 43 <= len(verifier) <= 128 or challenge != issued["challenge"]:
            return 400, {"error": "invalid_grant", "error_description": "code verifier does not match"}
        if form.get("redirect_uri", [""])[0] != issued["redirect_uri"]:
            return 400, {"error": "invalid_grant", "error_description": "redirect_uri does not match"}
        if form.get("client_id", [""])[0] != issued["client_id"]:
            return 400, {"error": "invalid_grant", "error_description": "client_id does not match"}
        return 200, issue_tokens(state, config, "refresh-issued-%d")


def token_answer(state, config, form):
    """Status and JSON answer of the token endpoint for a form body."""
    grant = form.get("grant_type", [""])[0]
    if grant == "authorization_code":
        return code_grant_answer(state, config, form)
    sent = form.get("refresh_token", [""])[0]
    if grant != "refresh_token":
        return 400, {"error": "unsupported_grant_type"}
    if not sent:
        return 400, {"error": "invalid_request"}
    rotate = config.get("refresh", "none") == "rotate"
    with state.lock:
        if rotate:
            if sent in state.used_refresh:
                return 400, {"error": "invalid_grant", "error_description": "refresh token already used"}
            state.used_refresh.add(sent)
        return 200, issue_tokens(state, config, "refresh-issued-%d" if rotate else None)


def login_page_answer(state, config, query):
    """Status and Location (or an error) of the browser's login page."""
    def one(name):
        values = query.get(name, [])
        return values[0] if len(values) == 1 else None

    redirect_uri = one("redirect_uri") or ""
    expected = {"response_type": "code", "code_challenge_method": "S256", "scope": "email openid"}
    wrong = [name for name, value in expected.items() if one(name) != value]
    wrong += [name for name in ("client_id", "code_challenge", "state") if not one(name)]
    if not redirect_uri.startswith("http://localhost:"):
        wrong.append("redirect_uri")
    if wrong:
        return 400, None, {"error": "invalid_request", "error_description": "bad " + ", ".join(wrong)}

    outcome = config.get("outcome", "code")
    if outcome == "error":
        parameters = {"error": config.get("error", "access_denied")}
        if "error_description" in config:
            parameters["error_description"] = config["error_description"]
    elif outcome == "bare":
        parameters = {}
    else:
        with state.lock:
            code = "c0de/%d+%s" % (next(state.counter), base64_url(os.urandom(6)))
            state.codes[code] = {"challenge": one("code_challenge"), "redirect_uri": redirect_uri,
                                 "client_id": one("client_id")}
        parameters = {"code": code}
    parameters["state"] = one("state")
    return 302, redirect_uri + "?" + urlencode(parameters), None


def bearer_of(headers):
    value = headers.get("Authorization") or ""
    return value[len("Bearer "):] if value.startswith("Bearer ") else None


def decoded_request(raw_path, body):
    """What the log adds to a request: its path and query decoded the way a
    server decodes them, and the body as JSON with its key order."""
    path, _, query = raw_path.partition("?")
    extra = {
        "segments": [unquote(segment) for segment in path.split("/")[1:]],
        "query": parse_qs(query, keep_blank_values=True),
    }
    try:
        keys = []
        value = json.loads(body, object_pairs_hook=lambda pairs: keys.append([k for k, _ in pairs]) or dict(pairs))
        extra["body_json"] = value
        if isinstance(value, dict):
            extra["body_keys"] = keys[-1]
    except ValueError:
        pass
    return extra


MODEL_NAMES = {1: "Orchestrator", 2: "Worker", 3: "Describer", 7: "Worker (large)"}


def model(model_id):
    record = {"id": model_id, "providerId": 1, "providerModelId": "vq-%d" % model_id, "name": MODEL_NAMES[model_id]}
    if model_id != 1:
        record["parentModelId"] = 1
    return record


def a_round(round_id, role="assistant"):
    return {"id": round_id, "parentRoundId": "", "role": role, "prompt": "warmer, less pumping",
            "settings": {"threshold": -12.5, "ratio": 4, "mode": "glue"},
            "description": "Gentle glue with a slower release.", "intent": "modify",
            "orchestratorModelId": 1, "workerModelId": 2, "descriptionModelId": 3}


def conversation(number, name=None):
    return {"id": "c-%d" % number, "name": name if name is not None else "Conversation %d" % number,
            "intent": "create", "roundIds": ["r-%d-1" % number, "r-%d-2" % number],
            "modifiedAt": "2024-05-17T14:03:%02d.123Z" % (number % 60)}


def user(user_id):
    return {"id": user_id, "firstname": "Ada", "lastname": "Lovelace",
            "imageUrl": "https://images.example.com/%s.png" % user_id}


CONVERSATION_COUNT = 45


def page_link(offset):
    # Opaque to the client, and with characters that need escaping.
    return base64.b64encode(json.dumps({"after": offset}).encode("utf-8")).decode("ascii") + "&/+"


class AssistantState:
    """The conversations and rounds created through the server, for its life."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counter = itertools.count(1)
        self.conversations = {}
        self.rounds = {}

    def new_id(self, prefix):
        return "%s-%d" % (prefix, next(self.counter))

    def new_conversation(self, name, round_ids):
        record = {"id": self.new_id("cv"), "name": name, "intent": "create", "roundIds": list(round_ids),
                  "modifiedAt": "2024-05-18T09:30:00.000Z"}
        self.conversations[record["id"]] = record
        return record

    def new_round(self, parent, role, prompt, settings, description):
        record = {"id": self.new_id("rd"), "parentRoundId": parent, "role": role, "prompt": prompt,
                  "settings": settings, "description": description, "intent": "modify"}
        self.rounds[record["id"]] = record
        return record


PLAN = [{"section": "dynamics", "workerPrompt": "Set the threshold and ratio for glue.",
         "parameters": ["threshold", "ratio"]},
        {"section": "character", "workerPrompt": "Choose the mode.", "parameters": ["mode"]}]

VERBOSITY_WORDS = {"low": "Glue.", "medium": "Gentle glue with a slower release.",
                   "high": "Gentle glue: a 4:1 ratio at -18 dB with a slower release keeps the drums together."}


def answer_settings(prompt):
    # Settings that depend on the prompt, so that two answers differ.
    return {"threshold": -18.0 - (len(prompt) % 7), "ratio": 4, "mode": "glue", "prompt_length": len(prompt)}


def post_rounds(state, conversation_id, body):
    fields = body if isinstance(body, dict) else {}
    posted = fields.get("rounds")
    if not isinstance(posted, list):
        return 400, {"errorMessage": "rounds must be a list", "errorCode": 4001}
    with state.lock:
        conversation = state.conversations.get(conversation_id)
        if conversation is None:
            return 404, {"errorMessage": "No such conversation", "errorCode": 4042}
        parent = fields.get("parentRoundId") or ""
        stored = []
        for element in posted:
            element = element if isinstance(element, dict) else {}
            role = element.get("role", "")
            prompt = element.get("prompt", "")
            if role == "assistant":
                record = state.new_round(parent, role, prompt, answer_settings(prompt), "")
                for key in ("orchestratorModelId", "workerModelId"):
                    if key in fields:
                        record[key] = fields[key]
            else:
                record = state.new_round(parent, role if role in ("system", "user") else "user", prompt,
                                         element.get("settings"), element.get("description", ""))
            stored.append(record)
            conversation["roundIds"].append(record["id"])
            parent = record["id"]
        return 201, {"rounds": stored, "plan": PLAN}


def describe_round(state, round_id, body):
    fields = body if isinstance(body, dict) else {}
    with state.lock:
        record = state.rounds.get(round_id)
        if record is None:
            record = a_round(round_id)
            state.rounds[round_id] = record
        record["description"] = VERBOSITY_WORDS.get(fields.get("verbosity"), "Glue, at the service's own detail.")
        if "descriptionModelId" in fields:
            record["descriptionModelId"] = fields["descriptionModelId"]
        return 200, {"round": dict(record)}


def assistant_answer(state, method, segments, query, body, host):
    """Status and JSON answer of the assistant and account services."""
    route = (method, tuple(segments[:1]), len(segments))
    if method == "GET" and segments == ["models"]:
        return 200, {"models": [model(i) for i in (1, 2, 3)],
                     "orchestratorModelId": 1, "workerModelId": 2, "descriptionModelId": 3}
    if method == "GET" and len(segments) == 2 and segments[0] == "models":
        try:
            model_id = int(segments[1])
        except ValueError:
            model_id = None
        if model_id not in MODEL_NAMES:
            return 404, {"errorMessage": "No such model", "errorCode": 4041}
        return 200, {"model": model(model_id)}
    if route == ("POST", ("products",), 3) and segments[2] == "conversations":
        fields = body if isinstance(body, dict) else {}
        with state.lock:
            system = state.new_round("", "system", "", fields.get("settings"), fields.get("welcomeMessage", ""))
            created = state.new_conversation(fields.get("name", ""), [system["id"]])
            return 201, {"conversation": dict(created, roundIds=list(created["roundIds"])), "systemRound": system}
    if route == ("POST", ("rounds",), 3) and segments[2] == "conversations":
        name = body.get("name", "") if isinstance(body, dict) else ""
        with state.lock:
            created = state.new_conversation(name, [segments[1]])
            return 201, {"conversation": dict(created, roundIds=list(created["roundIds"]))}
    if route == ("POST", ("conversations",), 3) and segments[2] == "rounds":
        return post_rounds(state, segments[1], body)
    if route == ("PATCH", ("rounds",), 2):
        return describe_round(state, segments[1], body)
    if route == ("GET", ("products",), 3) and segments[2] == "conversations":
        count = int(query.get("count", ["20"])[0])
        link = query.get("link", [""])[0]
        offset = 0
        if link:
            try:
                offset = int(json.loads(base64.b64decode(link[: -len("&/+")]))["after"])
            except (ValueError, KeyError, TypeError):
                offset = 0
        end = min(offset + count, CONVERSATION_COUNT)
        return 200, {"conversations": [conversation(n) for n in range(offset + 1, end + 1)],
                     "link": page_link(end) if end < CONVERSATION_COUNT else None}
    if route == ("GET", ("rounds",), 2):
        with state.lock:
            stored = state.rounds.get(segments[1])
            return 200, {"round": dict(stored) if stored is not None else a_round(segments[1])}
    if method == "GET" and segments == ["me"]:
        return 200, {"user": user("ada")}
    if route == ("GET", ("me",), 3) and segments[1] == "users":
        return 200, {"user": user(segments[2])}
    if route == ("POST", ("products",), 3) and segments[2] == "datasets":
        fields = body if isinstance(body, dict) else {}
        return 201, {"id": "ds-1", "user_id": "ada", "product_id": segments[1],
                     "name": fields.get("name", ""), "description": fields.get("description", ""),
                     "url": "http://%s/upload/ds-1?signature=a%%2Bb%%2Fc&expires=1700000000" % host}
    if method == "PUT" and len(segments) == 2 and segments[0] == "upload":
        return 200, {}
    return 404, {"errorMessage": "No such route"}


def read_behaviours(path):
    try:
        with open(path, encoding="utf-8") as f:
            behaviours = json.load(f)
        return behaviours if isinstance(behaviours, dict) else None
    except (OSError, ValueError):
        return None


def choose_behaviour(behaviours, method, raw_path):
    if behaviours is None:
        return {"drop": True}
    path = raw_path.split("?", 1)[0]
    routes = behaviours.get("routes", {})
    for key in (method + " " + raw_path, method + " " + path, raw_path, path):
        if key in routes:
            return routes[key]
    return behaviours.get("default", {})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeService/1.0"

    def log_message(self, format, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        options = self.server.options
        text = body.decode("utf-8", "replace")
        event = {
            "event": "request",
            "method": self.command,
            "path": self.path,
            "headers": dict(self.headers.items()),
            "body": text,
        }
        event.update(decoded_request(self.path, text))
        log_event(options.log_file, event)

        behaviour = choose_behaviour(read_behaviours(options.behaviour_file), self.command, self.path)

        if behaviour.get("delay"):
            time.sleep(float(behaviour["delay"]))

        if behaviour.get("hold"):
            held_until = time.monotonic() + 60.0
            while not os.path.exists(behaviour["hold"]) and time.monotonic() < held_until:
                time.sleep(0.01)

        state = self.server.login_state
        if behaviour.get("auth") == "issued":
            with state.lock:
                known = bearer_of(self.headers) in state.issued_access
            if not known:
                self.reply({"status": 401, "json": {"message": "Unauthorized"}})
                return

        if "login_page" in behaviour:
            status, location, answer = login_page_answer(state, behaviour["login_page"], event["query"])
            if location is None:
                self.reply({"status": status, "json": answer})
            else:
                self.reply({"status": status, "body": "", "content_type": "text/html",
                            "headers": {"Location": location}})
        elif "login" in behaviour:
            form = parse_qs(text, keep_blank_values=True)
            status, answer = token_answer(state, behaviour["login"], form)
            self.reply({"status": status, "json": answer})
        elif behaviour.get("service") == "assistant" and not self.may_create_dataset(behaviour, event["segments"]):
            self.reply({"status": 403, "json": {"errorMessage": "Only the dataset user may create datasets",
                                                "errorCode": 4030}})
        elif behaviour.get("service") == "assistant":
            status, answer = assistant_answer(self.server.assistant_state, self.command, event["segments"], event["query"],
                                              event.get("body_json"), self.headers.get("Host", ""))
            self.reply({"status": status, "json": answer})
        elif "raw" in behaviour:
            self.wfile.write(behaviour["raw"].encode("utf-8"))
            self.wfile.flush()
            self.close_connection = True
        elif behaviour.get("stall") is not None:
            self.stall(float(behaviour["stall"]))
        elif behaviour.get("trickle") is not None:
            self.trickle(float(behaviour["trickle"]))
        elif behaviour.get("drop") in (True, "before_reply"):
            self.close_connection = True
        else:
            self.reply(behaviour)

    def may_create_dataset(self, behaviour, segments):
        if "dataset_user" not in behaviour or self.command != "POST":
            return True
        if len(segments) != 3 or segments[0] != "products" or segments[2] != "datasets":
            return True
        state = self.server.login_state
        with state.lock:
            user = state.access_users.get(bearer_of(self.headers))
        return user == behaviour["dataset_user"]

    def payload(self, behaviour):
        if "json" in behaviour:
            return json.dumps(behaviour["json"]).encode("utf-8")
        if "size" in behaviour:
            return b"x" * int(behaviour["size"])
        return behaviour.get("body", "").encode("utf-8")

    def reply(self, behaviour):
        payload = self.payload(behaviour)
        self.send_response(int(behaviour.get("status", 200)))
        self.send_header("Content-Type", behaviour.get("content_type", "application/json"))
        self.send_header("Content-Length", str(len(payload)))
        for name, value in behaviour.get("headers", {}).items():
            self.send_header(name, str(value))
        self.end_headers()

        try:
            if behaviour.get("drop") == "mid_body":
                self.wfile.write(payload[: len(payload) // 2])
                self.wfile.flush()
                self.close_connection = True
            else:
                self.wfile.write(payload)
        except OSError:
            self.close_connection = True

    def stall(self, seconds):
        deadline = time.monotonic() + seconds
        connection = self.connection
        while time.monotonic() < deadline:
            readable, _, _ = select.select([connection], [], [], 0.05)
            if readable:
                try:
                    data = connection.recv(1024)
                except OSError:
                    data = b""
                if not data:
                    log_event(self.server.options.log_file, {"event": "client_closed"})
                    break
        self.close_connection = True

    def trickle(self, seconds):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(100000000))
        self.end_headers()
        deadline = time.monotonic() + seconds
        try:
            self.wfile.write(b"{")
            self.wfile.flush()
            while time.monotonic() < deadline:
                time.sleep(0.1)
                self.wfile.write(b" " * 40)
                self.wfile.flush()
        except OSError:
            log_event(self.server.options.log_file, {"event": "client_closed"})
        self.close_connection = True

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_PATCH = handle_any
    do_DELETE = handle_any


def watch_parent(parent_pid, lifetime):
    started = time.monotonic()
    while True:
        time.sleep(0.25)
        if time.monotonic() - started > lifetime:
            os._exit(0)
        if parent_pid > 0:
            try:
                os.kill(parent_pid, 0)
            except OSError:
                os._exit(0)
            if os.getppid() != parent_pid:
                os._exit(0)


def make_server():
    # Port 0 lets the system choose, and it may choose one of the sign-in
    # listener's ports; those are given back and another one is taken.
    held = []
    try:
        while True:
            server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
            if server.server_address[1] not in RESERVED_PORTS:
                return server
            held.append(server)
    finally:
        for server in held:
            server.server_close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log-file", required=True)
    parser.add_argument("--behaviour-file", required=True)
    parser.add_argument("--parent-pid", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()

    server = make_server()
    server.daemon_threads = True
    server.options = options
    server.login_state = LoginState()
    server.assistant_state = AssistantState()

    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    threading.Thread(target=watch_parent, args=(options.parent_pid, options.lifetime), daemon=True).start()

    temporary = options.port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, options.port_file)

    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
