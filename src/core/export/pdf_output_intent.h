// Marking a finished PDF as sRGB: an incremental update that gives its catalogue an sRGB output
// intent, so colour-managed viewers and print drivers take the DeviceRGB pages as sRGB.
#pragma once

#include "core/export/output_file.h"

namespace tabulon {

// Appends the update to `file`, a complete PDF with a classic cross-reference table (as cairo
// writes it). Returns false, leaving the file as it was, when the file's end is not of that form;
// write failures throw ExportError.
bool append_srgb_output_intent(OutputFile& file);

}  // namespace tabulon
