"""Login routes and bearer-checked account routes of the loopback test backend.

Routes (JSON bodies):
  POST /api/login-sessions      a grant: code "000000" issues a session (user
                                "user-" + pending id, challenge id or provider),
                                phone code "222222" asks for a second factor,
                                any other code answers 400 code_invalid
  POST /api/login-sessions/refresh  rotates the login-session token and issues
                                a new JWT; an unknown token answers 401
                                session_not_found
  POST /api/login-sessions/revoke   forgets the token
  POST /api/sign-in-requests/ID/cancel, GET /api/sign-in-requests/ID
  ANY  /api/account/...         needs "Authorization: Bearer <jwt>" of a JWT
                                issued here and not expired by the test; else
                                401 unauthorized. Planned answers come first.
Test controls:
  /_test/login/config?lifetime=S&abd=P:B&refresh_delay_ms=D
  /_test/login/refresh_fail?status=N[&detail=D]   the next refresh fails so
  /_test/login/expire_jwts      every JWT issued so far is refused from now on
  /_test/login/stats            {"refreshes", "revokes", "tokens", "jwts"}
  /_test/account/plan?status=N[&error=E][&detail=D][&retry_after=V]
                     [&screen_data_changed=V][&count=K]
                                the next K account requests with a good bearer
                                get this answer
JWTs carry "sub", "iat", "exp" (iat + lifetime) and, when configured, "abd".
"""
import base64
import hashlib
import hmac
import json
import time
import urllib.parse

KEY = b"loopback-test-signing-key"
CONFIG = {"lifetime": 3600, "abd": None, "refresh_delay_ms": 0}
TOKENS = {}      # login-session token -> user id
JWTS = {}        # jwt -> (user id, still accepted)
STATS = {"refreshes": 0, "revokes": 0}
REFRESH_FAILS = []
ACCOUNT_PLANS = []
COUNTER = [0]

JSON = [("content-type", "application/json")]


def handles(path):
    return (path.startswith("/api/login-sessions") or path.startswith("/api/sign-in-requests/")
            or path.startswith("/api/account/") or path.startswith("/_test/login/")
            or path.startswith("/_test/account/"))


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def make_jwt(user_id):
    COUNTER[0] += 1
    now = int(time.time())
    claims = {"sub": user_id, "iat": now, "exp": now + int(CONFIG["lifetime"]), "jti": COUNTER[0]}
    if CONFIG["abd"] is not None:
        claims["abd"] = CONFIG["abd"]
    head = b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    body = b64(json.dumps(claims).encode())
    signature = b64(hmac.new(KEY, (head + "." + body).encode(), hashlib.sha256).digest())
    jwt = head + "." + body + "." + signature
    JWTS[jwt] = (user_id, True)
    return jwt


def issue(user_id):
    COUNTER[0] += 1
    token = "lst-%d-%s" % (COUNTER[0], hashlib.sha256(str(COUNTER[0]).encode()).hexdigest()[:16])
    TOKENS[token] = user_id
    return token


def answer(status, obj, headers=None, delay=0):
    return ("answer", status, JSON + (headers or []), json.dumps(obj).encode(), delay)


def header_value(head_text, name):
    for line in head_text.split("\r\n")[1:]:
        if ":" in line:
            k, v = line.split(":", 1)
            if k.strip().lower() == name:
                return v.strip()
    return None


def login_session(grant):
    kind = grant.get("kind")
    code = grant.get("code")
    if kind == "phone_code" and code == "222222":
        return answer(200, {"status": "second_factor_required", "methods": ["totp", "webauthn", 7],
                            "challenge_id": "c1"})
    if code != "000000":
        return answer(400, {"detail": "code_invalid", "reason": "mismatch"})
    who = grant.get("pending_id") or grant.get("challenge_id") or grant.get("provider") or "x"
    user_id = "user-" + who
    token = issue(user_id)
    return answer(200, {"status": "issued", "user_id": user_id, "login_session_token": token,
                        "login_session_jwt": make_jwt(user_id)})


def refresh(request):
    STATS["refreshes"] += 1
    delay = CONFIG["refresh_delay_ms"] / 1000.0
    if REFRESH_FAILS:
        status, detail = REFRESH_FAILS.pop(0)
        if detail is None:
            return ("answer", status, [("content-type", "text/html")], b"<html>busy</html>", delay)
        return answer(status, {"detail": detail}, delay=delay)
    token = request.get("login_session_token")
    user_id = TOKENS.pop(token, None)
    if user_id is None:
        return answer(401, {"detail": "session_not_found"}, delay=delay)
    new_token = issue(user_id)
    return answer(200, {"login_session_jwt": make_jwt(user_id), "login_session_token": new_token},
                  delay=delay)


def bearer_user(head_text):
    """The user of a good bearer in the request; None without one or with a
    bearer not issued here or expired by the test."""
    authorization = header_value(head_text, "authorization") or ""
    jwt = authorization[7:] if authorization.startswith("Bearer ") else None
    known = JWTS.get(jwt) if jwt else None
    if known is None or not known[1]:
        return None
    return known[0]


def account(method, path, head_text):
    user = bearer_user(head_text)
    if user is None:
        return answer(401, {"detail": "unauthorized"})
    known = (user, True)
    if ACCOUNT_PLANS:
        plan = ACCOUNT_PLANS[0]
        plan["count"] -= 1
        if plan["count"] <= 0:
            ACCOUNT_PLANS.pop(0)
        headers = []
        if "retry_after" in plan:
            headers.append(("retry-after", plan["retry_after"]))
        if "screen_data_changed" in plan:
            headers.append(("screen-data-changed", plan["screen_data_changed"]))
        body = {}
        for key in ("error", "detail"):
            if key in plan:
                body[key] = plan[key]
        return answer(int(plan["status"]), body, headers)
    return answer(200, {"user_id": known[0], "method": method, "path": path})


def route(method, path, query, head_text, body):
    try:
        request = json.loads(body) if body else {}
    except ValueError:
        request = {}
    if not isinstance(request, dict):
        request = {}
    if path == "/_test/login/config":
        for key in ("lifetime", "refresh_delay_ms"):
            if key in query:
                CONFIG[key] = float(query[key])
        if "abd" in query:
            CONFIG["abd"] = query["abd"] or None
        return answer(200, CONFIG)
    if path == "/_test/login/refresh_fail":
        REFRESH_FAILS.append((int(query.get("status", "503")), query.get("detail")))
        return answer(200, {})
    if path == "/_test/login/expire_jwts":
        for jwt in list(JWTS):
            JWTS[jwt] = (JWTS[jwt][0], False)
        return answer(200, {})
    if path == "/_test/login/stats":
        return answer(200, dict(STATS, tokens=list(TOKENS), jwts=len(JWTS)))
    if path == "/_test/account/plan":
        plan = dict(query)
        plan["count"] = int(plan.get("count", "1"))
        ACCOUNT_PLANS.append(plan)
        return answer(200, {})
    if path == "/api/login-sessions" and method == "POST":
        return login_session(request)
    if path == "/api/login-sessions/refresh" and method == "POST":
        return refresh(request)
    if path == "/api/login-sessions/revoke" and method == "POST":
        STATS["revokes"] += 1
        TOKENS.pop(request.get("login_session_token"), None)
        return answer(200, {})
    if path.startswith("/api/sign-in-requests/"):
        rest = path[len("/api/sign-in-requests/"):]
        if method == "POST" and rest.endswith("/cancel"):
            if not request.get("request_token"):
                return answer(400, {"detail": "invalid_params"})
            return answer(200, {"status": "cancelled"})
        if method == "GET":
            if not header_value(head_text, "x-tavrin-sign-in-request-token"):
                return answer(404, {"detail": "not_found"})
            return answer(200, {"state": "pending"})
    if path.startswith("/api/account/"):
        return account(method, path, head_text)
    return answer(404, {"detail": "not_found"})


def unquote(value):
    return urllib.parse.unquote(value)
