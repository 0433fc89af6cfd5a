#pragma once

#include "platform/widgets/TDirectoryListBox.h"

// What the folder list says while a folder or its links keep it waiting.
platform::TDirectoryListBox::WaitingTexts FolderListWaitingTexts();
