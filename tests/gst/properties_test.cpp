// orvcapsrc's properties as an application sees them: each one reads back what was set on it
// while every other keeps its default, and the source words the element describes are the ones
// the tool's board help names.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gst/gst_fixture.h"
#include "tool.h"

namespace orvcap_test {
namespace {

// A value other than the property's default, written as gst-launch-1.0 takes it.
struct Setting {
  const char* name;
  const char* value;
};
constexpr Setting kSettings[] = {
    {"input", "svideo"},     {"standard", "auto"},
    {"brightness", "200"},   {"contrast", "90"},
    {"color", "40"},         {"filter", "on"},
    {"bob", "off"},          {"buffers", "9"},
    {"fast", "true"},        {"keep-settings", "true"},
    {"board", "board.txt"},  {"source", "composite=bars:pal"},
    {"fault", "no-decoder"}, {"registry", "settings.reg"},
    {"driver", "other.drv"}, {"trace", "calls.jsonl"},
};

// The properties the element adds to its base classes.
std::vector<GParamSpec*> OwnProperties(GstElement* element) {
  guint count = 0;
  GParamSpec** all = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
  std::vector<GParamSpec*> own;
  for (guint i = 0; i < count; ++i) {
    if (all[i]->owner_type == G_OBJECT_TYPE(element)) own.push_back(all[i]);
  }
  g_free(all);
  return own;
}

// Whether `property` of `element` holds `text`, read as a value of the property's type.
bool Holds(GstElement* element, GParamSpec* property, const char* text) {
  GValue held = G_VALUE_INIT, wanted = G_VALUE_INIT;
  g_value_init(&held, property->value_type);
  g_value_init(&wanted, property->value_type);
  g_object_get_property(G_OBJECT(element), property->name, &held);
  const bool holds = gst_value_deserialize(&wanted, text) && gst_value_compare(&held, &wanted) == GST_VALUE_EQUAL;
  g_value_unset(&held);
  g_value_unset(&wanted);
  return holds;
}

bool HoldsDefault(GstElement* element, GParamSpec* property) {
  GValue held = G_VALUE_INIT;
  g_value_init(&held, property->value_type);
  g_object_get_property(G_OBJECT(element), property->name, &held);
  const bool byDefault = g_param_value_defaults(property, &held) != FALSE;
  g_value_unset(&held);
  return byDefault;
}

TEST(ElementProperties, EachReadsBackWhatWasSetAndLeavesTheOthersAtTheirDefaults) {
  GstElement* probe = gst_element_factory_make("orvcapsrc", nullptr);
  ASSERT_NE(probe, nullptr);
  // Every property of the element is in the table.
  for (GParamSpec* property : OwnProperties(probe)) {
    EXPECT_TRUE(std::any_of(std::begin(kSettings), std::end(kSettings),
                            [&](const Setting& s) { return std::string(s.name) == property->name; }))
        << property->name << " has no value to set in this test";
  }
  gst_object_unref(probe);

  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.name);
    GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
    ASSERT_NE(element, nullptr);
    gst_util_set_object_arg(G_OBJECT(element), setting.name, setting.value);
    for (GParamSpec* property : OwnProperties(element)) {
      if (std::string(property->name) == setting.name) {
        EXPECT_TRUE(Holds(element, property, setting.value)) << property->name << " does not read back";
      } else {
        EXPECT_TRUE(HoldsDefault(element, property)) << property->name << " changed too";
      }
    }
    gst_object_unref(element);
  }
}

TEST(ElementProperties, TheSourcePropertyNamesEverySourceWordOfTheToolsBoardHelp) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"help", "board"}, out, err), tool::kExitOk) << err.str();
  // The forms of --source the help gives, each the word after "--source " on its line.
  std::vector<std::string> forms;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const std::string option = "--source ";
    if (std::size_t at = line.find(option); at != std::string::npos) {
      std::istringstream rest(line.substr(at + option.size()));
      std::string form;
      rest >> form;
      forms.push_back(form);
    }
  }
  ASSERT_FALSE(forms.empty()) << out.str();
  EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [](const std::string& f) {
    return f.find("file:") != std::string::npos;
  })) << out.str();

  GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
  ASSERT_NE(element, nullptr);
  GParamSpec* source = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "source");
  ASSERT_NE(source, nullptr);
  const std::string blurb = g_param_spec_get_blurb(source);
  for (const std::string& form : forms) EXPECT_NE(blurb.find(form), std::string::npos) << form << " in: " << blurb;
  gst_object_unref(element);
}

// Every qualifier the tool's board help gives an escape fault ("[:after=N]" and the others) is
// in the fault property's description too.
TEST(ElementProperties, TheFaultPropertyNamesEveryQualifierOfTheToolsBoardHelp) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"help", "board"}, out, err), tool::kExitOk) << err.str();
  const std::string help = out.str();
  const std::size_t fault = help.find("--fault ");
  ASSERT_NE(fault, std::string::npos) << help;
  std::vector<std::string> qualifiers;
  for (std::size_t at = help.find("[:", fault); at != std::string::npos; at = help.find("[:", at + 1)) {
    qualifiers.push_back(help.substr(at, help.find(']', at) + 1 - at));
  }
  ASSERT_GE(qualifiers.size(), 2u) << help;

  GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
  ASSERT_NE(element, nullptr);
  GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "fault");
  ASSERT_NE(param, nullptr);
  const std::string blurb = g_param_spec_get_blurb(param);
  for (const std::string& q : qualifiers) EXPECT_NE(blurb.find(q), std::string::npos) << q << " in: " << blurb;
  gst_object_unref(element);
}

}  // namespace
}  // namespace orvcap_test
