"""UI-definition routes of the loopback test backend (a fixture, never product code).

  POST /api/ui-definitions/public    answers by the request body's
  POST /api/ui-definitions/account   {"generation", "order", "have"}: 204 when
                                     the tier's bundle has that generation and
                                     order, else 200 with the bundle text
                                     without the chunk lines named in "have"
                                     (204 when no bundle is set)
  POST /api/ui-definitions/seed-key  200 {"key": K} once a key is set, else 404
  POST /_test/ui_definitions/bundle?tier=T   the body becomes tier T's bundle text
  /_test/ui_definitions/key?key=K    sets the seed key (standard Base64)
  /_test/ui_definitions/plan?endpoint=E&mode=M   queues a one-shot answer for
                                     the next request to endpoint E (public,
                                     account, seed-key); modes: status=N with
                                     &retry_after=V, refused (403
                                     {"code":"desktop_not_allowed"}), slow
                                     (&delay_ms=D, then the normal answer),
                                     cut (a head promising more than is sent,
                                     then the connection closes), over (a 200
                                     body one byte over the endpoint's bound)
  /_test/ui_definitions/requests     every UI-definition request so far, as
                                     JSON [{"path", "headers": {...}, "body"}]
"""
import hashlib
import json

BUNDLES = {}
SEED_KEY = [None]
PLANS = {}
REQUESTS = []
BOUNDS = {"public": 32 * 1024 * 1024, "account": 32 * 1024 * 1024, "seed-key": 64 * 1024}


def handles(path):
    return path.startswith("/api/ui-definitions/") or path.startswith("/_test/ui_definitions/")


def json_answer(status, value, headers=()):
    return ("answer", status, [("content-type", "application/json")] + list(headers),
            json.dumps(value).encode(), 0)


def head_fields(head_text):
    fields = {}
    for line in head_text.split("\r\n")[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
    return fields


def bundle_answer(tier, body):
    text = BUNDLES.get(tier)
    if text is None:
        return ("answer", 204, [], b"", 0)
    try:
        asked = json.loads(body or b"{}")
    except ValueError:
        return json_answer(400, {"detail": "body"})
    lines = text.rstrip("\n").split("\n")
    manifest = json.loads(lines[0])
    if asked.get("generation") == manifest.get("generation") and asked.get("order") == manifest.get("order"):
        return ("answer", 204, [], b"", 0)
    have = set(asked.get("have") or [])
    kept = [lines[0]] + [line for line in lines[1:]
                         if hashlib.sha256(line.encode()).hexdigest() not in have]
    return ("answer", 200, [("content-type", "application/x-ndjson")], ("\n".join(kept) + "\n").encode(), 0)


def route(method, path, query, head_text, body):
    if path == "/_test/ui_definitions/bundle":
        BUNDLES[query.get("tier", "public")] = body.decode()
        return ("answer", 200, [], b"set", 0)
    if path == "/_test/ui_definitions/key":
        SEED_KEY[0] = query.get("key")
        return ("answer", 200, [], b"set", 0)
    if path == "/_test/ui_definitions/plan":
        PLANS.setdefault(query.get("endpoint", "public"), []).append(query)
        return ("answer", 200, [], b"planned", 0)
    if path == "/_test/ui_definitions/requests":
        return json_answer(200, REQUESTS)
    endpoint = path[len("/api/ui-definitions/"):]
    if endpoint not in BOUNDS or method != "POST":
        return ("answer", 404, [], b"not found", 0)
    REQUESTS.append({"path": path, "headers": head_fields(head_text), "body": body.decode("latin-1")})
    delay = 0
    plans = PLANS.get(endpoint) or []
    if plans:
        plan = plans.pop(0)
        mode = plan.get("mode", "")
        if mode == "status":
            headers = [("retry-after", plan["retry_after"])] if "retry_after" in plan else []
            return ("answer", int(plan.get("status", "500")), headers, b"{}", 0)
        if mode == "refused":
            return json_answer(403, {"code": "desktop_not_allowed"})
        if mode == "cut":
            # 1,000 bytes promised, the connection ends after 11.
            return ("cut", 200, [], b"{\"partial\":" + b" " * 989, 11)
        if mode == "over":
            return ("answer", 200, [], b"x" * (BOUNDS[endpoint] + 1), 0)
        if mode == "slow":
            delay = int(plan.get("delay_ms", "500")) / 1000.0
    if endpoint == "seed-key":
        if SEED_KEY[0] is None:
            return json_answer(404, {"detail": "no_seed"})
        action = json_answer(200, {"key": SEED_KEY[0], "note": "extra members are ignored"})
    else:
        action = bundle_answer(endpoint, body)
    if delay:
        action = action[:4] + (delay,)
    return action
