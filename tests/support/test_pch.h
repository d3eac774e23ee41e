#pragma once

// Precompiled header of every test unit: GoogleTest, GoogleMock, the standard
// headers tests use most, and the public headers of the runtime kit (Asio's
// coroutine headers among them), parsed once per build instead of once per
// unit. Only headers that change rarely belong here: a change rebuilds every
// test unit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/runtime/async.h"
#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
