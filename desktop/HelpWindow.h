// The desktop's help window: keys in one column and what they do in the
// other, scrolling together.
#pragma once

#include <string>

class GLTextArea;

// The help columns' look: read-only, borderless, dark, wrapped.
void ConfigureHelpTextArea(GLTextArea* area);
// The key column (ends with a newline) and the description column.
const std::string& HelpKeyText();
const std::string& HelpDescriptionText();
