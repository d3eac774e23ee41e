"""Bearer-checked account API routes of the loopback test backend: attachment
and blob uploads, pending registrations and their withdrawal.

Every route needs a bearer that login_backend.py issued and the test did not
expire; else 401 {"detail": "unauthorized"}.

Routes:
  POST /api/attachments?filename=F&upload_id=U[&pending=0]
                          stores the body; {"status": "ok", "ref": "att-N"}
  POST /api/issue-reports/attachments?...   the same, refs "rep-N"
  POST /api/blobs?...     the same; {"blob_ref": "blob-N"}
  POST /api/attachments/pending        {"upload_id", "ref"}; {"status": "ok"}
  DELETE /api/attachments/pending/ID   {"status": "ok"}
  GET /api/attachments/REF[/thumbnail|/animation], GET /api/blobs/REF[/thumb|
      /animation]         the stored bytes of an upload (the same bytes for
                          every variant), 200 whole whatever the Range; 404
                          for an unknown reference
  GET /api/screens/NAME   the document set for NAME (else {"source": NAME,
                          "query": {...}} with ETag "v1"); an "If-None-Match"
                          equal to its tag gets 304 (with the tag)
  POST /api/actions       records the action; {"status": "accepted",
                          "timeout_ms": 30000}
  GET /api/actions/ID     {"status": "ok", "data": {"queried": ID}} for a posted
                          action, else 404 {"error": "not_found"}
  POST /api/profile       an account answer: {"user_id": the bearer's user,
                          "account_rev": 1, 2, ... per call, "entry":
                          "session", "onboarding": {}, "profile": the body}
  POST /api/call          {"status": "ok"}; DELETE /api/call/ID  204
  POST /api/offers/impressions  {"status": "ok"}
Test controls:
  /_test/screens/set?name=N&body=TEXT[&etag=E][&device_copy=D]
  /_test/uploads/plan?status=N[&body=TEXT][&count=K]
                          the next K routed requests get this answer (the body
                          as given, JSON by default {})
  /_test/uploads/plan?cut=N[&count=K]
                          the next K downloads send the head and the first N
                          bytes of the body, then reset the connection
  /_test/uploads/plan?cut_upload=N[&count=K]
                          the next K upload POSTs (HTTP/1.1) are read up to
                          N body bytes, then their connection is reset; they
                          reach neither the log nor the store
  /_test/uploads/log      every routed request: {"method", "target",
                          "content_type", "size", "sha256", "body"} (body only
                          when it is at most 4096 bytes)
"""
import hashlib
import json
import urllib.parse

import login_backend

PLANS = []
LOG = []
STORED = {}
COUNTER = [0]
PROFILE_REVISION = [0]
JSON = [("content-type", "application/json")]

PREFIXES = ("/api/attachments", "/api/blobs", "/api/issue-reports/attachments", "/_test/uploads/",
            "/api/screens/", "/_test/screens/", "/api/actions", "/api/profile", "/api/call",
            "/api/offers/impressions")
ACTIONS = []     # the posted action bodies, oldest first
SCREENS = {}     # source name -> (etag or None, body bytes, device copy or None)


def handles(path):
    # A prefix names a whole path segment: "/api/call" is not "/api/call-x".
    return any(path == prefix.rstrip("/") or path.startswith(prefix.rstrip("/") + "/") for prefix in PREFIXES)


def answer(status, obj):
    return ("answer", status, JSON, json.dumps(obj).encode(), 0)


def download(method, path):
    """The stored bytes a download asks for, or None."""
    if method != "GET":
        return None
    for prefix, variants in (("/api/attachments/", ("thumbnail", "animation")),
                             ("/api/blobs/", ("thumb", "animation"))):
        if path.startswith(prefix):
            parts = path[len(prefix):].split("/")
            if len(parts) == 2 and parts[1] in variants:
                parts = parts[:1]
            if len(parts) == 1:
                return STORED.get(urllib.parse.unquote(parts[0]))
    return None


def action_event():
    """The final "action" event of the last posted action."""
    action_id = ACTIONS[-1].get("action_id") if ACTIONS else ""
    data = {"v": 1, "action_id": action_id, "status": "ok", "data": {"done": action_id}}
    return b"event: action\ndata: " + json.dumps(data).encode() + b"\n\n"


def screen(name, query, head_text):
    name = urllib.parse.unquote(name)
    etag, body, device_copy = SCREENS.get(
        name, ('"v1"', json.dumps({"source": name, "query": query}).encode(), None))
    headers = []
    if etag is not None:
        headers.append(("etag", etag))
    if device_copy is not None:
        headers.append(("screen-data-device-copy", device_copy))
    if etag is not None and login_backend.header_value(head_text, "if-none-match") == etag:
        return ("answer", 304, headers, b"", 0)
    return ("answer", 200, JSON + headers, body, 0)


UPLOAD_PATHS = ("/api/attachments", "/api/blobs", "/api/issue-reports/attachments")


def upload_cut(method, target):
    """How many body bytes of this upload to read before the connection is
    reset, or None when it is read whole."""
    path = target.split("?", 1)[0]
    if method != "POST" or path not in UPLOAD_PATHS or not PLANS or PLANS[0].get("cut_upload") is None:
        return None
    plan = PLANS[0]
    plan["count"] -= 1
    if plan["count"] <= 0:
        PLANS.pop(0)
    return int(plan["cut_upload"])


def route(method, target, path, query, head_text, body):
    if path == "/_test/uploads/plan":
        PLANS.append({"status": int(query.get("status", "200")), "body": query.get("body", "{}"),
                      "count": int(query.get("count", "1")), "cut": query.get("cut"),
                      "cut_upload": query.get("cut_upload")})
        return answer(200, {})
    if path == "/_test/uploads/log":
        return answer(200, LOG)
    if path == "/_test/screens/set":
        SCREENS[query["name"]] = (query.get("etag"), query.get("body", "").encode(), query.get("device_copy"))
        return answer(200, {})
    if login_backend.bearer_user(head_text) is None:
        return answer(401, {"detail": "unauthorized"})
    entry = {"method": method, "target": target,
             "content_type": login_backend.header_value(head_text, "content-type"),
             "size": len(body), "sha256": hashlib.sha256(body).hexdigest()}
    if len(body) <= 4096:
        entry["body"] = body.decode("utf-8", "replace")
    LOG.append(entry)
    stored = download(method, path)
    if PLANS:
        plan = PLANS[0]
        plan["count"] -= 1
        if plan["count"] <= 0:
            PLANS.pop(0)
        if plan["cut"] is not None and stored is not None:
            return ("cut", 200, [], stored, int(plan["cut"]), "reset")
        return ("answer", plan["status"], JSON, plan["body"].encode(), 0)
    if method == "GET" and stored is not None:
        return ("answer", 200, [("content-type", "application/octet-stream")], stored, 0)
    if path == "/api/call" and method == "POST":
        return answer(200, {"status": "ok"})
    if path == "/api/offers/impressions" and method == "POST":
        return answer(200, {"status": "ok"})
    if path.startswith("/api/call/") and method == "DELETE":
        return ("answer", 204, [], b"", 0)
    if path == "/api/profile" and method == "POST":
        try:
            profile = json.loads(body)
        except ValueError:
            return answer(400, {"error": "invalid_params"})
        PROFILE_REVISION[0] += 1
        return answer(200, {"user_id": login_backend.bearer_user(head_text), "account_rev": PROFILE_REVISION[0],
                            "entry": "session", "onboarding": {}, "profile": profile})
    if path == "/api/actions" and method == "POST":
        try:
            ACTIONS.append(json.loads(body))
        except ValueError:
            return answer(400, {"error": "invalid_params"})
        return answer(200, {"status": "accepted", "timeout_ms": 30000})
    if path.startswith("/api/actions/") and method == "GET":
        action_id = urllib.parse.unquote(path[len("/api/actions/"):])
        if any(a.get("action_id") == action_id for a in ACTIONS):
            return answer(200, {"status": "ok", "data": {"queried": action_id}})
        return answer(404, {"error": "not_found"})
    if path.startswith("/api/screens/") and method == "GET":
        return screen(path[len("/api/screens/"):], query, head_text)
    if path == "/api/attachments/pending" and method == "POST":
        return answer(200, {"status": "ok"})
    if path.startswith("/api/attachments/pending/") and method == "DELETE":
        return answer(200, {"status": "ok"})
    if method == "POST" and path in UPLOAD_PATHS:
        COUNTER[0] += 1
        prefix = {"/api/attachments": "att", "/api/blobs": "blob"}.get(path, "rep")
        ref = "%s-%d" % (prefix, COUNTER[0])
        STORED[ref] = body
        if path == "/api/blobs":
            return answer(200, {"blob_ref": ref})
        return answer(200, {"status": "ok", "ref": ref})
    return answer(404, {"detail": "not_found"})
