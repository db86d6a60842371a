// The notes that the image and the records hand their sink, kept as lines
// the way the program prints them, by kind and all together in order.
#pragma once

#include <string>
#include <string_view>

#include "bits/bit_image.h"

namespace testing_support {

struct CapturedNotes {
  std::string traces;  // each trace line with its newline
  std::string errors;  // each error line with its newline
  std::string all;     // both, in the order they came

  NoteSink sink() { return NoteSink{take, this}; }

  static void take(void* context, NoteKind kind, std::string_view line) {
    CapturedNotes& notes = *static_cast<CapturedNotes*>(context);
    std::string text = std::string(line) + "\n";
    (kind == NoteKind::kTrace ? notes.traces : notes.errors) += text;
    notes.all += text;
  }
};

}  // namespace testing_support
