#pragma once

// Runs an action at the end of its scope, unless dismissed. Guards run in reverse, so a failure
// gives everything back in the opposite order of taking it.
template <typename Action>
class [[nodiscard]] scope_guard {
public:
    explicit scope_guard(Action action) : action_(action) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;

    // Inlined, the flag is a constant on every path and costs nothing.
    [[gnu::always_inline]] ~scope_guard() {
        if (armed_) action_();
    }

    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

void dismiss(auto&... guards) {
    (guards.dismiss(), ...);
}
