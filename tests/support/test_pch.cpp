// The unit that makes the tests' precompiled header (tests/support/test_pch.h).
