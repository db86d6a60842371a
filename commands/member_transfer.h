// EXPORT and IMPORT: the member on the screen written to a file as a member
// document, or replaced whole by the member of such a file. The file is
// named by the rest of the line as typed, its letter case kept; a relative
// name is taken from the folder the editor was started in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_turn.h"
#include "commands/edit_outcome.h"
#include "edits/party_edit.h"

/// The file an EXPORT or IMPORT line names: everything after the first
/// blank of the line as typed, without the blanks and tabs around it.
std::string_view transferFileName(std::string_view typedLine);

/// EXPORT <file>: writes the member shown, with its stats as they stand, to
/// the file, safely; never over the saved game, and over an existing file
/// only when it holds a member document and may be opened for writing.
/// The status line says what was done or why nothing was.
EditResult exportMember(CommandTurn& turn, std::string_view argument);

/// IMPORT <file>: replaces the whole member shown by the file's member. On
/// any failure the member stays as it was; the status line says why.
EditResult importMember(CommandTurn& turn, std::string_view argument);

/// Imports the member of `fileName` over the member shown and sets the
/// status line. The step that takes it back, its line "IMPORT " and the
/// file name as typed, or none when the member was left as it was.
std::optional<UndoStep> importMemberFrom(CommandTurn& turn, std::string_view fileName);
