// The widgets' shared font and check-mark image.
#include "WidgetResources.h"

ofxTrueTypeFontUL2 widgetFont;
ofImage checkMarkImage;
