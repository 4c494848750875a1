#pragma once

// The library's own tests act on the files in the middle of a save, as
// another program would. This header is not part of the library's interface:
// only lib/gp and its tests include it.

#include <QtGlobal>

#include <functional>

namespace tavlo::gp::detail {

// Points of a save at which the tests act on the files: after the new bytes
// went into the temporary file, and after each chunk of the existing target
// has been read back.
enum class SaveStage { NewBytesWritten, ExistingChunkRead };
using SaveTestHook = std::function<void(SaveStage stage, qint64 bytesRead)>;
// Installs (or, with an empty hook, removes) the hook for every later save.
// Not synchronised with saves running at the same time.
void setSaveTestHook(SaveTestHook hook);

} // namespace tavlo::gp::detail
