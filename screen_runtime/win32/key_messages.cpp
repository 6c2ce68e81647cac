// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keyboard messages turned into key presses, Pause and close
// requests by the map in keys.cpp and the core's PC keyboard.
#include <optional>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/win32/keys.hpp"
#include "screen_runtime/win32/frontend.hpp"

namespace screen_runtime::win32 {
namespace {

bool is_down(int virtual_key) { return GetKeyState(virtual_key) < 0; }
bool is_on(int virtual_key) { return (GetKeyState(virtual_key) & 1) != 0; }

// The character messages TranslateMessage makes of a key-down. It posts
// them before the key-down is dispatched, so while that is handled they wait
// in the queue, marked with its scan code and extended flag (lParam bits
// 16-24); posted messages come before the next input, so no other key's are
// there.
constexpr UINT character_ranges[][2] = {{WM_CHAR, WM_DEADCHAR}, {WM_SYSCHAR, WM_SYSDEADCHAR}};

bool same_key(LPARAM a, LPARAM b) { return ((a ^ b) & 0x01FF0000) == 0; }

std::optional<MSG> character_of(HWND window, LPARAM key) {
    for (const auto& range : character_ranges) {
        MSG message;
        if (PeekMessageW(&message, window, range[0], range[1], PM_NOREMOVE | PM_NOYIELD) &&
            same_key(message.lParam, key))
            return message;
    }
    return std::nullopt;
}

void drop_characters_of(HWND window, LPARAM key) {
    for (const auto& range : character_ranges) {
        MSG message;
        while (PeekMessageW(&message, window, range[0], range[1], PM_NOREMOVE | PM_NOYIELD) &&
               same_key(message.lParam, key))
            PeekMessageW(&message, window, message.message, message.message, PM_REMOVE | PM_NOYIELD);
    }
}

}  // namespace

// True when the message is used up; system key-downs still go on to
// DefWindowProc, which turns Alt+F4 into a close.
bool frontend::handle_key_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const win32::modifiers held{is_down(VK_SHIFT), is_down(VK_CONTROL), is_down(VK_MENU),
                                    is_on(VK_NUMLOCK)};
        const bool extended = (lparam >> 24) & 1;
        // One press, one entry: the key-down's, or the character's it made.
        const HWND window = window_.load();
        const std::optional<MSG> character = character_of(window, lparam);
        const bool types_text = character && character->wParam >= 0x20 && character->wParam != 0x7F;
        if (!win32::character_decides(held, types_text))
            drop_characters_of(window, lparam);
        apply_key(*host_, win32::action_for_key(static_cast<unsigned>(wparam), extended, held, types_text));
        return message == WM_KEYDOWN;
    }
    case WM_CHAR: {
        const auto unit = static_cast<wchar_t>(wparam);
        char32_t character = unit;
        if (unit >= 0xD800 && unit < 0xDC00) {
            high_surrogate_ = unit;  // the second half follows in the next WM_CHAR
            return true;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (!high_surrogate_)
                return true;
            character = 0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (unit - 0xDC00);
        }
        high_surrogate_ = 0;
        // The keypad's / is the one extended key that types: the PC marks it E0h.
        const bool extended = (lparam >> 24) & 1;
        const auto scan_code = extended ? std::uint8_t{0xE0} : static_cast<std::uint8_t>((lparam >> 16) & 0xFF);
        apply_key(*host_, win32::action_for_character(character, scan_code));
        return true;
    }
    case WM_SYSCHAR:
        return true;  // Alt+key was queued at its key-down; no beep, no menu
    default:
        return false;
    }
}

}  // namespace screen_runtime::win32
