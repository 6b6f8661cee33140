// The editing dialog as a screen reader reads it: each number field is
// named by its own label, and the read-only Title and Class fields are not
// named after the label before them ("Height:" once stood there).
#include "tests/helpers/edit_dialog.h"
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>

namespace {

// IAccessible's interface id, written out: the one in mingw-w64's import
// libraries is not the interface oleacc hands out (QueryInterface fails).
const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// accName of a control, as the platform's accessibility layer gives it to
// a screen reader; "<none>" when it gives none.
std::wstring AccessibleName(HWND hwnd)
{
    IAccessible* acc = nullptr;
    // The object the window gives for itself, else the platform's proxy
    // for a standard control, which is what a screen reader then reads.
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible,
                                          reinterpret_cast<void**>(&acc))) || !acc) {
        acc = nullptr;
        if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kIidAccessible, reinterpret_cast<void**>(&acc))) ||
            !acc)
            return L"<no object>";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring out = L"<none>";
    if (SUCCEEDED(acc->get_accName(self, &name)) && name)
        out = name;
    if (name)
        SysFreeString(name);
    acc->Release();
    return out;
}

std::string Narrow(const std::wstring& ws)
{
    return qv::Utf8(ws);
}

TEST(DialogNames, EachFieldIsNamedByItsOwnLabel)
{
    CoInitialize(nullptr);
    {
        qv::Session session;
        qv::TargetWindow target(qv::TargetShape{});
        qv::EditDialog dialog(session);
        ASSERT_TRUE(dialog.Open(target));

        const struct {
            int id;
            const char* label;
        } kNumbers[] = {{IDC_EDIT_X, "X:"}, {IDC_EDIT_Y, "Y:"}, {IDC_EDIT_WIDTH, "Width:"}, {IDC_EDIT_HEIGHT, "Height:"}};
        for (const auto& f : kNumbers)
            EXPECT_EQ(Narrow(AccessibleName(dialog.Item(f.id))), f.label) << "field " << f.id;
        for (int id : {IDC_EDIT_TITLE, IDC_EDIT_CLASS}) {
            const std::string name = Narrow(AccessibleName(dialog.Item(id)));
            for (const auto& f : kNumbers)
                EXPECT_NE(name, f.label) << "field " << id << " is read as another field's label";
        }
        EXPECT_TRUE(dialog.Close());
    }
    CoUninitialize();
}

}  // namespace
