/*
 * Builds the starting state of a demo clothing shop as JSON. Fixed reference lists go into an
 * empty state first, then a Shop opened on it receives items for each brand, model, colour and
 * size, and finally purchase documents that draw on those items. One Dice object is passed through
 * all of it, so the number and order of draws matter: one more draw shifts the random values after
 * it. Dates are counted back from the `now` that is passed in.
 */
#include "demo_shop.h"

#include "ean13.h"
#include "shop.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kolvex {

namespace {

// A tiny deterministic generator, so the demo shop is the same on every machine.
class Dice {
public:
    // One step of a linear congruential generator; the unsigned arithmetic wraps modulo 2^64 by
    // design. The low bits of such a generator repeat quickly, so only the upper 31 are used. The
    // result lies in 0 to bound - 1, and bound must be positive.
    int below(int bound) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((m_state >> 33) % static_cast<uint64_t>(bound));
    }

private:
    uint64_t m_state = 20240612ULL;
};

struct Model {
    // Group path with "/" between the levels; add_items splits it and has the groups created.
    const char* group;
    const char* name;
    const char* articul_prefix;
    std::vector<const char*> colors;
    // May be empty: the model then gets one item per colour, with a null size_id.
    std::vector<const char*> sizes;
    int price; // whole roubles
    // Refers by number to the units set up in make_demo_state: 1 for pieces, 2 for pairs.
    long long unit_id;
};

struct Brand {
    const char* name;
    const char* code;
};

const std::vector<Brand> BRANDS = {
    {"Nordic", "NRD"}, {"Urban", "URB"}, {"Тайга", "TGA"}, {"Baltic", "BLT"}, {"Север", "SVR"}};

// The position of a model in this table becomes the number at the end of its articul, so new
// models belong at the end. The table gives 52 colour and size combinations per brand, 260 items
// in all.
const std::vector<Model> MODELS = {
    {"Одежда/Футболки",
     "Футболка базовая",
     "TSB",
     {"Белый", "Чёрный", "Синий"},
     {"S", "M", "L", "XL"},
     990,
     1},
    {"Одежда/Футболки", "Футболка поло", "TSP", {"Белый", "Серый"}, {"M", "L", "XL"}, 1490, 1},
    {"Одежда/Джинсы", "Джинсы прямые", "JNS", {"Синий", "Чёрный"}, {"30", "32", "34"}, 3490, 1},
    {"Одежда/Куртки", "Куртка демисезонная", "JKT", {"Чёрный", "Хаки"}, {"M", "L", "XL"}, 6990, 1},
    {"Обувь/Кроссовки", "Кроссовки беговые", "RUN", {"Белый", "Чёрный"}, {"40", "41", "42", "43"}, 4590, 2},
    {"Обувь/Ботинки", "Ботинки зимние", "BTS", {"Коричневый"}, {"40", "42", "44"}, 7490, 2},
    {"Аксессуары/Сумки", "Рюкзак городской", "BPK", {"Чёрный", "Серый", "Синий"}, {}, 2990, 1},
    {"Аксессуары/Ремни", "Ремень кожаный", "BLT", {"Чёрный", "Коричневый"}, {"100", "110"}, 1290, 1},
    {"Аксессуары/Носки", "Носки хлопковые", "SCK", {"Белый", "Чёрный"}, {"36-40", "41-45"}, 290, 2},
};

// 0.55 of the price, to whole tens.
double cost_for(int price) {
    // For 990 the product is 54.45, rounded to 54, which makes 540.
    return std::round(price * 0.055) * 10.0;
}

// Works back from the current price and puts each older value in front, so the list runs from
// oldest to newest and ends with today's price. For 990 with three steps and draws of 1 and 0, the
// values are 690, 790 and 990. The last pass also draws a number that is not used for a value, but
// it still moves the dice on.
void add_price_history(Shop& shop, Json& item, int price, long long now, Dice& dice) {
    const int steps = 1 + dice.below(3);
    std::vector<int> values;
    int value = price;
    for (int i = 0; i < steps; ++i) {
        values.insert(values.begin(), value);
        value = value - 100 * (1 + dice.below(5));
    }
    // The first entry is 120 to 179 days old and later ones follow 20 to 49 days apart. With at
    // most three entries the newest is at least 120 - 98 = 22 days old, so none lies in the
    // future; more steps would need an earlier start.
    long long date = now - 86400LL * (120 + dice.below(60));
    for (int v : values) {
        Json entry = Json::object();
        entry["id"] = shop.next_id("price_log");
        entry["item_id"] = item["id"];
        entry["price_type_id"] = 1;
        entry["value"] = static_cast<double>(v);
        entry["date"] = date;
        entry["document_id"] = nullptr;
        shop.list("price_log").push_back(entry);
        date += 86400LL * (20 + dice.below(30));
    }
    // The keys are price type ids as text, "1" retail and "2" wholesale. Wholesale is 0.85 of the
    // price in whole tens: 990 gives 840.
    item["prices"]["1"] = static_cast<double>(price);
    item["prices"]["2"] = std::round(price * 0.085) * 10.0;
}

void add_items(Shop& shop, long long now, Dice& dice) {
    long long barcode_serial = 1000;
    long long code = 100001;
    for (const Brand& brand_info : BRANDS) {
        const char* brand = brand_info.name;
        for (size_t model_index = 0; model_index < MODELS.size(); ++model_index) {
            const Model& model = MODELS[model_index];
            std::vector<std::string> path_names = split_text(model.group, "/");
            const long long group_id = shop.ensure_group_path(path_names);
            char articul[32];
            // All colours and sizes of a model share one articul within a brand, for example
            // NRD-TSB-01; the code and barcodes tell the items apart.
            std::snprintf(articul, sizeof articul, "%s-%s-%02d", brand_info.code, model.articul_prefix,
                          static_cast<int>(model_index + 1));
            std::vector<const char*> sizes = model.sizes;
            // A null entry makes the size loop run once for models without sizes.
            if (sizes.empty()) {
                sizes.push_back(nullptr);
            }
            for (const char* color : model.colors) {
                for (const char* size : sizes) {
                    Json item = Json::object();
                    const long long id = shop.next_id("items");
                    const std::string name = std::string(model.name) + " " + brand;
                    item["id"] = id;
                    item["name"] = name;
                    std::string description = name + ", " + color;
                    if (size) {
                        description += ", размер " + std::string(size);
                    }
                    // Every seventh id gets an empty description, while fullname keeps the full
                    // text, so the demo data also covers items without one.
                    item["description"] = (id % 7 == 0) ? std::string() : description;
                    item["fullname"] = description;
                    item["articul"] = articul;
                    item["code"] = std::to_string(code++);
                    Json barcodes = Json::array({make_ean13("4607", barcode_serial++)});
                    // Every tenth id has a second barcode. Its serial starts from 900000, far from
                    // the running serials, which go from 1000 to 1259, so the two ranges do not
                    // meet.
                    if (id % 10 == 0) {
                        barcodes.push_back(make_ean13("4607", 900000 + id));
                    }
                    item["barcodes"] = barcodes;
                    item["color_id"] = shop.ensure_named("colors", color);
                    item["size_id"] = size ? Json(shop.ensure_named("sizes", size)) : Json(nullptr);
                    item["group_id"] = group_id;
                    item["unit_id"] = model.unit_id;
                    item["vat_value_id"] = 2;
                    item["icps"] = "";
                    item["prices"] = Json::object();
                    const int price = model.price + 100 * dice.below(4);
                    // Ids divisible by 13 have no last_purchase_cost member at all; purchase
                    // documents then fall back to 500.
                    if (id % 13 != 0) {
                        item["last_purchase_cost"] = cost_for(price);
                    }
                    item["stock"] = Json::object();
                    // Keyed by stock id as text, matching the two stocks in make_demo_state.
                    item["stock"]["1"] = static_cast<double>(dice.below(25));
                    item["stock"]["2"] = static_cast<double>(dice.below(8));
                    // Needs the item's id and its prices object, and has to run before the
                    // push_back, which stores a copy of the item.
                    add_price_history(shop, item, price, now, dice);
                    shop.list("items").push_back(item);
                }
            }
        }
    }
}

// Draws its items at random, so the item list must not be empty unless `operations` is 0. The same
// item can turn up in several lines of one document.
void add_purchase_document(Shop& shop, long long stock_id, long long partner_id, long long date,
                           const std::string& description, bool performed, int operations, Dice& dice) {
    const long long id = shop.next_id("purchase_docs");
    char code[32];
    std::snprintf(code, sizeof code, "P-%06lld", id);
    Json document = Json::object();
    document["id"] = id;
    document["code"] = code;
    document["date"] = date;
    document["partner_id"] = partner_id;
    document["stock_id"] = stock_id;
    document["currency_id"] = 1;
    document["price_type_id"] = 1;
    document["vat_calculation_type"] = 1;
    document["attached_user_id"] = 1;
    document["description"] = description;
    document["performed"] = performed;
    document["blocked"] = false;
    document["deleted"] = false;
    document["operations"] = Json::array();
    const Json& items = shop.list("items");
    for (int i = 0; i < operations; ++i) {
        const Json& item = items[static_cast<size_t>(dice.below(static_cast<int>(items.size())))];
        Json operation = Json::object();
        // Operation ids count from 1 within their document and do not come from the shop's
        // counters.
        operation["id"] = i + 1;
        operation["item_id"] = item["id"];
        operation["quantity"] = static_cast<double>(1 + dice.below(10));
        operation["cost"] = item.value("last_purchase_cost", Json(500.0));
        operation["price"] = item["prices"]["1"];
        document["operations"].push_back(operation);
    }
    shop.list("purchase_docs").push_back(document);
}

} // namespace

Json make_demo_state(long long now) {
    Json base = Shop::empty_state();
    base["units"] =
        Json::array({named(1, "шт"), named(2, "пара"), named(3, "кг"), named(4, "м"), named(5, "уп")});
    base["price_types"] = Json::array({named(1, "Розничная"), named(2, "Оптовая")});
    base["groups"] = Json::array();
    base["stocks"] = Json::array({named(1, "Основной склад"), named(2, "Магазин на Ленина")});
    base["partners"] = Json::array({named(1, "ООО «Альфа Текстиль»"), named(2, "ИП Петров А. В."),
                                    named(3, "ООО «Север Обувь»"), named(4, "ООО «Городские аксессуары»"),
                                    named(5, "АО «Трикотаж-М»")});
    // The reference lists have to be in place by now, since items and documents point to them by
    // fixed numbers. Groups start empty and are filled as the items are added.
    Shop shop(base);
    Dice dice;
    // Comes before the documents, which pick from these items and copy their prices and costs.
    add_items(shop, now, dice);
    const long long day = 86400;
    add_purchase_document(shop, 1, 1, now - 30 * day, "Летняя коллекция", true, 6, dice);
    add_purchase_document(shop, 1, 2, now - 9 * day, "", false, 4, dice);
    add_purchase_document(shop, 1, 3, now - 5 * day,
                          "Поставка обуви к осеннему сезону, часть первая из двух по договору", false, 8,
                          dice);
    // A document without lines, the empty case; it makes no draws, so the next document's lines do
    // not depend on it.
    add_purchase_document(shop, 1, 1, now - 2 * day, "Допоставка футболок", false, 0, dice);
    add_purchase_document(shop, 2, 4, now - 3 * day, "Аксессуары для магазина", false, 3, dice);
    return shop.data();
}

} // namespace kolvex
