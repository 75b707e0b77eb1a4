#include "platform/AtspiLibrary.h"
#include "platform/FontconfigLibrary.h"
#include "platform/GioLibrary.h"
#include "platform/SystemLibrary.h"
#include "platform/VtermLibrary.h"
#include "platform/XmlLibrary.h"

#include <gtest/gtest.h>

namespace {

// Every function the app calls is found: a name the library lacks would
// leave the whole library unused (no desktop settings, no documents, no
// terminal, no font set-up ahead of the toolkit).
TEST(SystemLibrary, EveryTableOfTheAppLoads)
{
    const GioLibrary* gio = gioLibrary();
    ASSERT_NE(gio, nullptr);
    EXPECT_NE(gio->g_settings_new, nullptr);
    EXPECT_NE(gio->g_desktop_app_info_launch_uris_as_manager, nullptr);
    const AtspiLibrary* atspi = atspiLibrary();
    ASSERT_NE(atspi, nullptr);
    EXPECT_NE(atspi->atspi_get_desktop, nullptr);
    const XmlLibrary* xml = xmlLibrary();
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(xml->xmlFree, nullptr);
    const VtermLibrary* vterm = vtermLibrary();
    ASSERT_NE(vterm, nullptr);
    EXPECT_NE(vterm->vterm_set_utf8, nullptr);
    const FontconfigLibrary* fontconfig = fontconfigLibrary();
    ASSERT_NE(fontconfig, nullptr);
    EXPECT_NE(fontconfig->FcInit, nullptr);
    // The same table each time: each library is opened once.
    EXPECT_EQ(gioLibrary(), gio);
    EXPECT_EQ(xmlLibrary(), xml);
}

TEST(SystemLibrary, ALibraryOrFunctionMissingFailsTheLoad)
{
    void* slot = nullptr;
    EXPECT_FALSE(systemlibrary::load("libtamsel-not-installed.so.0", {{"anything", &slot}}));
    void* found = nullptr;
    void* missing = nullptr;
    EXPECT_FALSE(systemlibrary::load("libxml2.so.2", {{"xmlReadMemory", &found}, {"xmlNoSuchFunction", &missing}}));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(systemlibrary::load("libxml2.so.2", {{"xmlReadMemory", &found}}));
    EXPECT_NE(found, nullptr);
}

// The document reader works through the table: xmlFree is the library's
// variable holding its deallocator, called through it.
TEST(SystemLibrary, TheXmlTableParsesAndFrees)
{
    const XmlLibrary* xml = xmlLibrary();
    ASSERT_NE(xml, nullptr);
    const char text[] = "<a b=\"c\">d</a>";
    xmlDocPtr doc = xml->xmlReadMemory(text, int(sizeof text - 1), nullptr, "UTF-8", XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xml->xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    xmlChar* value = xml->xmlGetProp(root, reinterpret_cast<const xmlChar*>("b"));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "c");
    xml->release(value);
    xml->xmlFreeDoc(doc);
}

}  // namespace
