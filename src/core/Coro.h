// Coro: the one place that knows where the coroutine library lives.
//
// Desktop toolchains ship <coroutine>; the web toolchain's standard library only has
// <experimental/coroutine>. Everything coroutine-related includes this header and spells the
// library types through ng::coro:
//   ng::coro::coroutine_handle<P>, ng::coro::suspend_always, ng::coro::suspend_never
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace ng::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace ng::coro
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
// The compiler still accepts the experimental names but warns at every coroutine; the web
// build has no other choice, so the warning carries no news.
#if defined(__clang__)
#if __has_warning("-Wdeprecated-experimental-coroutine")
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif
#endif
namespace ng::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace ng::coro
#else
#error "no coroutine library: need <coroutine> or <experimental/coroutine>"
#endif
