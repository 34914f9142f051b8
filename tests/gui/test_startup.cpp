#include "support/GuiFixture.h"

#include <wx/config.h>

#include "app/dropFrame.h"

TEST_F(GuiTest, FirstStartUsesTheDefaultGeometry)
{
    WriteKeychain("");
    StartProgram();
    ASSERT_NE(frame, nullptr);
    const wxRect r = frame->GetRect();
    EXPECT_EQ(560, r.width);
    EXPECT_EQ(580, r.height);
}
