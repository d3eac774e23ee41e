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
  /_test/login/sign_in_request?id=I&state=S | &status=N[&detail=D]
                                what reading request I answers from now on:
                                {"state": S}, or status N with {"detail": D}
                                (no JSON body without D)
  POST /api/login-sessions/user-confirmation-key  {"public_key": base64url of
                                DER SubjectPublicKeyInfo}: 200 registered, or
                                409 user_confirmation_key_exists when the
                                bearer's user already has a key
  /_test/account/confirm?count=K  the next K account requests need a user
                                confirmation: 403 user_confirmation_unavailable
                                while the user has no key, else 403
                                user_confirmation_required with a fresh
                                challenge, until a request answers one with a
                                signature that `openssl dgst -verify` accepts
                                under the registered key
  /_test/login/confirmation     {"registrations", "challenges", "verified",
                                "refused", "keys"}; ?forget=USER drops a key
  GET  /_idp/PROVIDER/authorize  a fake identity provider's page: keeps the
                                PKCE challenge ("code_challenge", or "nonce")
                                and redirects to "redirect_uri" with a fresh
                                code and the state (or error=access_denied
                                after /_test/idp/config?deny=1)
  GET  /_idp/return             the provider redirect: sends the browser on to
                                the app's callback (/_test/idp/config?callback=)
                                with the same query
  POST /api/login-sessions with {"kind": "authorization_code"} takes a code of
                                the fake provider once, when the verifier's
                                S256 matches the kept challenge
JWTs carry "sub", "iat", "exp" (iat + lifetime) and, when configured, "abd".
"""
import base64
import hashlib
import hmac
import json
import os
import secrets
import subprocess
import tempfile
import time
import urllib.parse

KEY = b"loopback-test-signing-key"
CONFIG = {"lifetime": 3600, "abd": None, "refresh_delay_ms": 0}
TOKENS = {}      # login-session token -> user id
JWTS = {}        # jwt -> (user id, still accepted)
STATS = {"refreshes": 0, "revokes": 0}
REFRESH_FAILS = []
ACCOUNT_PLANS = []
SIGN_IN_REQUESTS = {}  # request id -> (status, body object or None)
CONFIRM_KEYS = {}      # user id -> DER public key
CHALLENGES = set()     # challenges issued and not yet answered
CONFIRM_PLAN = [0]     # account requests still to confirm
CONFIRM_STATS = {"registrations": 0, "challenges": 0, "verified": 0, "refused": 0}
IDP = {"deny": False, "callback": "tavrin://sign-in/callback"}
IDP_CODES = {}         # code -> (provider, challenge)
COUNTER = [0]

JSON = [("content-type", "application/json")]


def handles(path):
    return (path.startswith("/api/login-sessions") or path.startswith("/api/sign-in-requests/")
            or path.startswith("/api/account/") or path.startswith("/_test/login/")
            or path.startswith("/_test/account/") or path.startswith("/_idp/")
            or path.startswith("/_test/idp/"))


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
    if kind == "authorization_code" and code in IDP_CODES:
        provider, challenge = IDP_CODES.pop(code)
        verifier = (grant.get("code_verifier") or "").encode()
        if provider != grant.get("provider") or b64(hashlib.sha256(verifier).digest()) != challenge:
            return answer(400, {"detail": "invalid_grant"})
        user_id = "user-" + provider
        return answer(200, {"status": "issued", "user_id": user_id, "login_session_token": issue(user_id),
                            "login_session_jwt": make_jwt(user_id)})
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
    if path == "/_test/login/sign_in_request":
        if "state" in query:
            SIGN_IN_REQUESTS[query["id"]] = (200, {"state": query["state"]})
        else:
            detail = query.get("detail")
            SIGN_IN_REQUESTS[query["id"]] = (int(query["status"]), {"detail": detail} if detail else None)
        return answer(200, {})
    if path == "/_test/idp/config":
        if "deny" in query:
            IDP["deny"] = query["deny"] == "1"
        if "callback" in query:
            IDP["callback"] = query["callback"]
        return answer(200, {})
    if path.startswith("/_idp/"):
        return identity_provider(path, query)
    if path == "/_test/account/confirm":
        CONFIRM_PLAN[0] = int(query.get("count", "1"))
        return answer(200, {})
    if path == "/_test/login/confirmation":
        if "forget" in query:
            CONFIRM_KEYS.pop(query["forget"], None)
        return answer(200, dict(CONFIRM_STATS, keys=sorted(CONFIRM_KEYS)))
    if path == "/api/login-sessions/user-confirmation-key" and method == "POST":
        return register_confirmation_key(head_text, request)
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
            status, obj = SIGN_IN_REQUESTS.get(rest, (200, {"state": "pending"}))
            if obj is None:
                return ("answer", status, [("content-type", "text/plain")], b"gone", 0)
            return answer(status, obj)
    if path.startswith("/api/account/"):
        user = bearer_user(head_text)
        demand = confirmation_demand(user, head_text) if user is not None else None
        return demand if demand is not None else account(method, path, head_text)
    return answer(404, {"detail": "not_found"})


def unquote(value):
    return urllib.parse.unquote(value)


def unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def signature_verifies(public_key, challenge, signature_text):
    """The openssl command line checks the signature of the purpose line and
    the challenge under the registered key."""
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("key.der", "message", "signature")]
        contents = [public_key, b"tavrin-user-confirmation-v1\n" + challenge.encode(), unb64(signature_text)]
        for path, content in zip(paths, contents):
            with open(path, "wb") as out:
                out.write(content)
        done = subprocess.run(["openssl", "dgst", "-sha256", "-verify", paths[0], "-keyform", "DER",
                               "-signature", paths[2], paths[1]], capture_output=True)
        return done.returncode == 0


def confirmation_demand(user, head_text):
    """None when the request may go on, else the 403 answer."""
    if CONFIRM_PLAN[0] <= 0:
        return None
    key = CONFIRM_KEYS.get(user)
    if key is None:
        return answer(403, {"detail": "user_confirmation_unavailable"})
    challenge = header_value(head_text, "x-tavrin-user-confirmation-challenge")
    signature = header_value(head_text, "x-tavrin-user-confirmation")
    if challenge in CHALLENGES and signature:
        CHALLENGES.discard(challenge)
        try:
            good = signature_verifies(key, challenge, signature)
        except ValueError:
            good = False
        if good:
            CONFIRM_STATS["verified"] += 1
            CONFIRM_PLAN[0] -= 1
            return None
        CONFIRM_STATS["refused"] += 1
    fresh = "ch-" + secrets.token_urlsafe(12)
    CHALLENGES.add(fresh)
    CONFIRM_STATS["challenges"] += 1
    return answer(403, {"detail": "user_confirmation_required", "challenge": fresh})


def register_confirmation_key(head_text, request):
    user = bearer_user(head_text)
    if user is None:
        return answer(401, {"detail": "unauthorized"})
    if user in CONFIRM_KEYS:
        return answer(409, {"detail": "user_confirmation_key_exists"})
    try:
        key = unb64(request.get("public_key") or "")
    except ValueError:
        key = b""
    if not key:
        return answer(400, {"detail": "invalid_params"})
    CONFIRM_KEYS[user] = key
    CONFIRM_STATS["registrations"] += 1
    return answer(200, {})


def redirect(location):
    return ("answer", 302, [("location", location)], b"", 0)


def identity_provider(path, query):
    if path == "/_idp/return":
        return redirect(IDP["callback"] + "?" + urllib.parse.urlencode(query))
    provider = path.split("/")[2]
    back = {"state": query.get("state", "")}
    if IDP["deny"]:
        back["error"] = "access_denied"
    else:
        code = "idp-" + secrets.token_urlsafe(9)
        IDP_CODES[code] = (provider, query.get("code_challenge") or query.get("nonce"))
        back["code"] = code
    return redirect(query.get("redirect_uri", "") + "?" + urllib.parse.urlencode(back))
