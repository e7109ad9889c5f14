// What the inform dialog shows, as the agent takes it from its information and original files.
#pragma once

#include <string>

struct InformDialogSettings {
    std::string title;
    std::string buttonCaption;
    int charset = 0;
    int fontSize = 8;
    std::string fontName = "Tahoma";
    bool rightToLeft = false;
    int width = 360;
    int height = 360;
    std::string link;
    std::string text;
};
