// What a test may read of a text box a module holds: its model (title, text, whether it is active).
// Null when the object is not one of this component's text boxes.
#pragma once

#include "TextModel.h"

#include <xrt/ITextCtl.h>

namespace moss::textbox {

const TextModel *inspectText(ITextCtl *text);

} // namespace moss::textbox
