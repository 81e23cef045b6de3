// The model source and the compiled model: what the loader refuses. Names become tables and columns
// and are written into the compiled model, so only identifiers pass; a default must be of its
// attribute's type and come back from the compiled model as it was written.

#include "coredata/ModelSource.h"

#include <gtest/gtest.h>

#include <string>

#include "coredata/NSManagedObjectModel.h"
#include "foundation/PropertyList.h"

namespace {

using foundation::PlistValue;

TEST(ModelSourceTest, RefusesNamesThatAreNoIdentifiersAndDefaultsThatDoNotFit) {
    struct Case {
        const char* source;
        const char* reason;  // part of the reason given
    };
    const Case cases[] = {
        {"entity Sh\"elf\n", "entity name"},
        {"entity _PRIMARYKEY\n", "entity name"},
        {"entity Shelf class Sh\xC3\n", "class name"},
        {"entity Shelf\n  attribute ti\xFFtle string\n", "attribute name"},
        {"entity Shelf\n  attribute 1title string\n", "attribute name"},
        {"entity Shelf\n  relationship b-s to-many Book inverse shelf\nentity Book\n  relationship shelf to-one Shelf inverse b-s\n",
         "relationship name"},
        {"entity Shelf\n  attribute title string default \"a\xFF\"\n", "default"},
        {"entity Shelf\n  attribute title string indexed localizedCaseI.nsensitiveCompare:\n", "unknown comparison"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string why;
        EXPECT_FALSE(coredata::parseModelSource(c.source, "V", &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_TRUE(coredata::parseModelSource("entity Shelf_2\n  attribute title_x string default \"\xC3\x89t\xC3\xA9\" indexed compare:\n",
                                           "V", &why))
        << why;
}

TEST(ModelSourceTest, ACompiledModelsDefaultsMustFitTheirTypes) {
    auto modelWith = [](PlistValue def, const char* type) {
        PlistValue::Dictionary attribute{{"name", "a"}, {"type", type}, {"default", std::move(def)}};
        PlistValue::Dictionary entity{{"name", "E"}, {"attributes", PlistValue::Array{PlistValue(attribute)}}};
        return coredata::NSManagedObjectModel::modelWithPropertyList(
            PlistValue(PlistValue::Dictionary{{"name", "V"}, {"entities", PlistValue::Array{PlistValue(entity)}}}));
    };
    EXPECT_FALSE(modelWith(PlistValue("5"), "integer32"));
    EXPECT_FALSE(modelWith(PlistValue(PlistValue::Array{}), "string"));
    EXPECT_FALSE(modelWith(PlistValue(1), "boolean"));
    EXPECT_FALSE(modelWith(PlistValue(1.5), "integer16"));
    EXPECT_TRUE(modelWith(PlistValue(5), "integer64"));
    EXPECT_TRUE(modelWith(PlistValue(5), "double"));
    EXPECT_TRUE(modelWith(PlistValue(true), "boolean"));
}

}  // namespace
