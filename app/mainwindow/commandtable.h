#pragma once

// The command table: the dispatcher's chain as ordered rows. Each row has
// its step number, the test that decides whether it takes an action id, the
// name of its handler and the handler itself. Rows are kept in step order
// and the first row whose test holds takes the id. Each area of the window
// adds its rows with its register...Commands function.

#include "mainwindow/commandroute.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

class MainWindow;

namespace tavlo {

// One command as the dispatcher hands it to a handler.
struct CommandCall {
    const QString& id;
    // The action's text, for "Not implemented yet".
    const QString& text;
};

using CommandTest = std::function<bool(const QString& id, bool pianoRollLayout)>;
// Runs the command; false when the handler declines the id.
using CommandHandler = std::function<bool(MainWindow& window, const CommandCall& call)>;

struct CommandRow {
    int step = 0;
    CommandTest test;
    const char* name = "";
    CommandHandler handler;
    // Ids the test takes that the row has no command for: they route to the
    // row but are left to "Not implemented yet". Empty: none.
    std::function<bool(const QString& id)> unknown;
    // A declined id is routed again as in the score layouts (rows that take
    // ids only in the piano-roll layout); any other declined id, and an id no
    // row takes, is "Not implemented yet".
    bool declinedGoesToScoreLayouts = false;

    bool takes(const QString& id) const { return !unknown || !unknown(id); }
};

class CommandTable {
public:
    // Adds a row at its step's place; throws std::logic_error when the step
    // is taken already or is not positive. The reference holds until the next add.
    CommandRow& add(CommandRow row);

    // The same with a handler that returns nothing (it never declines).
    template <class Handler>
    CommandRow& add(int step, CommandTest test, const char* name, Handler handler)
    {
        CommandRow row;
        row.step = step;
        row.test = std::move(test);
        row.name = name;
        if constexpr (std::is_void_v<std::invoke_result_t<Handler&, MainWindow&, const CommandCall&>>)
            row.handler = [handler = std::move(handler)](MainWindow& window, const CommandCall& call) {
                handler(window, call);
                return true;
            };
        else
            row.handler = std::move(handler);
        return add(std::move(row));
    }

    // The first row whose test holds for the id, or null.
    const CommandRow* match(const QString& id, bool pianoRollLayout) const;
    // The route of the id: step and handler name of the matching row; step
    // 81 and "notImplemented" when no row takes it or the row has no command.
    CommandRoute route(const QString& id, bool pianoRollLayout) const;
    const std::vector<CommandRow>& rows() const { return rows_; }

private:
    std::vector<CommandRow> rows_;
};

// Tests over the action id, exact and case-sensitive.
CommandTest idIs(const char* id);
CommandTest idOneOf(std::initializer_list<const char*> ids);
CommandTest idStartsWith(const char* prefix);
// `test` in the piano-roll layout only, or in the score layouts only.
CommandTest inPianoRoll(CommandTest test);
CommandTest inScoreLayouts(CommandTest test);

// The program's table, filled by every area on first use.
const CommandTable& commandTable();

// The rows of each area (app/mainwindow/*commandrows.cpp).
void registerTransportCommands(CommandTable& table);
void registerFileCommands(CommandTable& table);
void registerTrackCommands(CommandTable& table);
void registerPianoRollCommands(CommandTable& table);
void registerEditCommands(CommandTable& table);
void registerNotationCommands(CommandTable& table);
void registerNavigationCommands(CommandTable& table);
void registerViewCommands(CommandTable& table);

}  // namespace tavlo
