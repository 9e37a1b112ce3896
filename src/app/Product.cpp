#include "app/Product.h"

#include "app/resource.h"

const ui::Product kWizardProduct = {
    L"VanticWizardForm",  // window class
    L"VanticWizard",      // box caption
    IDI_APP,              // icon
    L"Verdana",           // labels
    L"Tahoma",            // child windows
};
