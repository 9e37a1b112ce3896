// What the wizard is called and looks like, handed to the ui layer at start.
#pragma once
#include "ui/Application.h"

extern const ui::Product kWizardProduct;
