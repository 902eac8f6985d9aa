// A libvterm terminal for the tests: the renderer's bytes go in, the cells
// it then shows come out.
#pragma once

#include <vterm.h>

#include <string>

namespace gourdfray::testing {

// A libvterm terminal that counts the lines it scrolls into its scrollback
// and keeps the cursor's visibility and shape.
struct Vt {
    VTerm* vt;
    VTermScreen* screen;
    int rows, columns;
    int pushedLines = 0;
    int bells = 0;
    bool cursorVisible = true;
    int cursorShape = 0;

    Vt(int rows_, int columns_) : rows(rows_), columns(columns_) {
        // The terminal owns its screen and state, so the one vterm_free in the destructor releases
        // them all.
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        // libvterm keeps the pointer to this table and does not copy it, so the table must outlive
        // each terminal. One static table serves them all, because the lambdas capture nothing and
        // reach their own Vt through `user`.
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.sb_pushline = [](int, const VTermScreenCell*, void* user) {
                ++static_cast<Vt*>(user)->pushedLines;
                return 1;
            };
            c.bell = [](void* user) {
                ++static_cast<Vt*>(user)->bells;
                return 1;
            };
            c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
                Vt* self = static_cast<Vt*>(user);
                if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
                if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
                return 1;
            };
            return c;
        }();
        // Set before the reset, so that the cursor properties the reset announces already reach
        // cursorVisible and cursorShape.
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_reset(screen, 1);
    }
    ~Vt() { vterm_free(vt); }
    // A copy would free the same terminal twice, and its callbacks would still count into the
    // first object.
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;

    // The callbacks run inside this call, so the counts and cursor fields are up to date when it
    // returns.
    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    void resize(int r, int c) {
        rows = r;
        columns = c;
        vterm_set_size(vt, r, c);
    }

    // Rows and columns count from 1 here and from 0 in libvterm: cell(1, 1) reads position {0, 0}.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    std::u32string rowText(int row) const {
        std::u32string s;
        for (int c = 1; c <= columns; ++c) {
            // An empty cell holds 0 and becomes a space, so the text keeps one character per
            // column; combining marks after the first character are dropped.
            const char32_t ch = cell(row, c).chars[0];
            s += ch ? ch : U' ';
        }
        return s;
    }
    // Counts from 0, unlike cell(): a cursor at {4, 9} stands on cell(5, 10).
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }
};

}  // namespace gourdfray::testing
