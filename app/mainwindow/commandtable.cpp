/*
 * Keeps the command rows sorted by step and finds the row that takes an action id in a given
 * layout. The id tests are small closures, which the two layout wrappers can narrow further.
 * `commandTable` lets every area register its rows once, and `commandRoute` answers from that
 * shared table. Since `add` sorts by step, the order of the register calls does not affect
 * matching.
 */
#include "mainwindow/commandtable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tavlo {

CommandRow& CommandTable::add(CommandRow row)
{
    if (row.step <= 0)
        throw std::logic_error("A command row needs a positive step");
    // Finds the first row whose step is not lower, which is both the insertion place and the only
    // spot where an equal step can be.
    const auto place = std::lower_bound(rows_.begin(), rows_.end(), row.step,
                                        [](const CommandRow& existing, int step) { return existing.step < step; });
    if (place != rows_.end() && place->step == row.step)
        throw std::logic_error("Two command rows share step " + std::to_string(row.step));
    return *rows_.insert(place, std::move(row));
}

// The scan relies on the step order kept by `add`: when several tests hold, the lowest step wins.
const CommandRow* CommandTable::match(const QString& id, bool pianoRollLayout) const
{
    for (const CommandRow& row : rows_)
        if (row.test(id, pianoRollLayout))
            return &row;
    return nullptr;
}

CommandRoute CommandTable::route(const QString& id, bool pianoRollLayout) const
{
    const CommandRow* row = match(id, pianoRollLayout);
    if (!row)
        return CommandRoute{};
    // The row's own step is kept here, while an id without a row gets the default step 81.
    if (!row->takes(id))
        return CommandRoute{row->step, "notImplemented", false};
    return CommandRoute{row->step, row->name, true};
}

CommandTest idIs(const char* id)
{
    // The closure holds its own QString, so the test does not depend on the lifetime of `id`.
    const QString wanted = QString::fromLatin1(id);
    return [wanted](const QString& candidate, bool) { return candidate == wanted; };
}

CommandTest idOneOf(std::initializer_list<const char*> ids)
{
    QStringList wanted;
    for (const char* id : ids)
        wanted << QString::fromLatin1(id);
    return [wanted](const QString& candidate, bool) { return wanted.contains(candidate); };
}

CommandTest idStartsWith(const char* prefix)
{
    const QString wanted = QString::fromLatin1(prefix);
    return [wanted](const QString& candidate, bool) { return candidate.startsWith(wanted); };
}

CommandTest inPianoRoll(CommandTest test)
{
    return [test = std::move(test)](const QString& id, bool pianoRollLayout) {
        // The layout is checked first, so the wrapped test does not run in the other layouts.
        return pianoRollLayout && test(id, pianoRollLayout);
    };
}

CommandTest inScoreLayouts(CommandTest test)
{
    return [test = std::move(test)](const QString& id, bool pianoRollLayout) {
        return !pianoRollLayout && test(id, pianoRollLayout);
    };
}

const CommandTable& commandTable()
{
    // Filled on the first call and constant afterwards. If two areas claim one step, `add` throws
    // out of this initializer and no table is kept.
    static const CommandTable table = [] {
        CommandTable filled;
        registerTransportCommands(filled);
        registerFileCommands(filled);
        registerTrackCommands(filled);
        registerPianoRollCommands(filled);
        registerEditCommands(filled);
        registerNotationCommands(filled);
        registerNavigationCommands(filled);
        registerViewCommands(filled);
        return filled;
    }();
    return table;
}

CommandRoute commandRoute(const QString& id, bool pianoRollLayout)
{
    return commandTable().route(id, pianoRollLayout);
}

}  // namespace tavlo
