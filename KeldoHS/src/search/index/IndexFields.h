// The names of the index fields, shared by the index builders, the
// searches and the result records. Each returns a new text.
#pragma once

#include "utils/core/StdString.h"

// Fields of every topic document.
StdString FIELD_TOPICID();
StdString FIELD_TITLE();
StdString FIELD_TOPICURL();
StdString FIELD_FORMAT();
StdString FIELD_SIZE();
StdString FIELD_LIBID();
StdString FIELD_LIBVERSION();
StdString FIELD_LIBNAME();
StdString FIELD_PRODUCTTYPE();
StdString FIELD_PRODUCTVERSION();
StdString FIELD_CONTENTS();
StdString FIELD_SUMMARY();
StdString FIELD_KEYWORD();
StdString FIELD_TOPICPATH();
StdString FIELD_ORIGINKEYWORD();
StdString FIELD_PRODFEATURE();

// Fields some packages carry that the searches leave alone.
StdString FIELD_DOCSORT();
StdString FIELD_INDEX();
StdString FIELD_SUBTITLE();

// The classification (big type) fields the type filters search. A value is
// a lower-case word, or "all" for a topic that belongs to every value.
StdString FIELD_INFOTYPE();
StdString FIELD_FEATURETYPE();
StdString FIELD_OPERATE();
StdString FIELD_PRODNAME();
StdString BIGTYPE_ALL();

// The one field of the installed spelling dictionary.
StdString FIELD_SPELL();
