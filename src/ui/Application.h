// The application object: what the product is called and looks like, the main
// form, the message loop and the error box.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui {

class Form;

// The product's own constants, which the ui layer does not know by itself.
struct Product {
    const wchar_t* windowClass = nullptr;  // the forms' window class
    const wchar_t* title = L"";            // the caption of the error and message boxes
    int iconId = 0;                        // the forms' icon resource
    const wchar_t* labelFace = L"";        // the labels' font (bold)
    const wchar_t* controlFace = L"";      // the child windows' font
};

class Application {
public:
    // Takes the product's constants and initialises COM for the user-interface
    // thread; the matching uninitialise comes when the process ends. False when
    // COM could not be had (the windows work all the same; screen readers and
    // the shell may not).
    static bool Initialize(const Product& product);
    // The two halves of Initialize, for a start-up that puts COM off until the
    // main form has been painted.
    static void SetProduct(const Product& product) { s_product = product; }
    static bool InitializeCom();
    static const Product& Info() { return s_product; }
    static void SetMainForm(Form* form) { s_mainForm = form; }
    static Form* MainForm() { return s_mainForm; }
    static void Run();  // shows the main form; returns when it has closed
    // Work that nothing on the screen waits for, put off until the main form has been
    // painted: it runs once, in the order given, just before the main form's OnShown,
    // so also before any click, key or timer of a form and before a screen reader is
    // answered. An exception in it ends the application as one at start-up does.
    static void AfterFirstPaint(std::function<void()> work) { s_putOff.push_back(std::move(work)); }
    static void RunPutOffWork();
    static void ShowException(const std::wstring& message);  // the standard error box
    // Inside a catch block: the exception being handled in the error box (its
    // message when it is a std::exception, else an empty one).
    static void ShowCurrentException();
    static const wchar_t* Title() { return s_product.title; }

private:
    static Product s_product;
    static Form* s_mainForm;
    static std::vector<std::function<void()>> s_putOff;
};

// Simple message box with the text and one OK button.
void ShowMessage(const std::wstring& text);

}  // namespace ui
