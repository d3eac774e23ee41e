#pragma once

// Precompiled header of the kit's tests.

#include <gtest/gtest.h>

#include "core/runtime/async.h"
