-- A database as an early release left it: one-level ward names, no sync
-- bookkeeping on products and dishes, no grid-row columns, no sort order,
-- no correction sync table, and day data without day-plan sync rows.

CREATE TABLE products (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    code VARCHAR(50),
    name VARCHAR(255) NOT NULL,
    name_en VARCHAR(255),
    name_systematic VARCHAR(255),
    waste_percentage FLOAT,
    energy_kj FLOAT,
    kcal FLOAT,
    energy_kj_1169 FLOAT,
    energy_kcal_1169 FLOAT,
    water FLOAT,
    protein_total FLOAT,
    protein_animal FLOAT,
    protein_plant FLOAT,
    protein_1169 FLOAT,
    fat_total FLOAT,
    fat_saturated FLOAT,
    carbs_total FLOAT,
    carbs_digestible FLOAT,
    fiber FLOAT,
    ash FLOAT,
    cholesterol FLOAT,
    allergens VARCHAR(255),
    minerals_json TEXT,
    vitamins_json TEXT,
    fatty_acids_saturated_json TEXT,
    fatty_acids_monounsaturated_json TEXT,
    fatty_acids_polyunsaturated_json TEXT,
    amino_acids_json TEXT,
    carbs_detail_json TEXT,
    energy_percent_json TEXT
);

CREATE TABLE dishes (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    name VARCHAR(255) NOT NULL,
    recipe_instructions TEXT,
    uid VARCHAR(36)
);

CREATE TABLE dish_ingredients (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    dish_id INTEGER REFERENCES dishes (id),
    product_id INTEGER REFERENCES products (id),
    amount_grams FLOAT NOT NULL
);

CREATE TABLE diet_types (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    ward_name VARCHAR(100) NOT NULL,
    diet_name VARCHAR(100) NOT NULL,
    norms_json TEXT,
    is_individual INTEGER DEFAULT 0,
    uid VARCHAR(36),
    dirty INTEGER DEFAULT 1,
    deleted INTEGER DEFAULT 0
);

CREATE TABLE menu_plan_products (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    date VARCHAR(10) NOT NULL,
    diet_id INTEGER REFERENCES diet_types (id),
    meal_type VARCHAR(16) NOT NULL,
    product_id INTEGER REFERENCES products (id),
    amount_grams FLOAT NOT NULL
);

CREATE TABLE daily_diet_census (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    date VARCHAR(10) NOT NULL,
    diet_id INTEGER REFERENCES diet_types (id),
    patient_count INTEGER,
    caregiver_count INTEGER
);

CREATE TABLE warehouse_corrections (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    date VARCHAR(10) NOT NULL,
    meal_type VARCHAR(16) NOT NULL,
    product_id INTEGER REFERENCES products (id),
    corrected_text VARCHAR(40)
);

CREATE TABLE menu_dish_texts (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    date VARCHAR(10) NOT NULL,
    diet_id INTEGER REFERENCES diet_types (id),
    meal_type VARCHAR(16) NOT NULL,
    dish_text TEXT
);

CREATE TABLE day_plan_sync (
    id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    date VARCHAR(10) NOT NULL,
    diet_id INTEGER NOT NULL REFERENCES diet_types (id),
    uid VARCHAR(80),
    updated_at VARCHAR(40),
    dirty INTEGER,
    deleted INTEGER,
    UNIQUE (uid)
);

INSERT INTO products (id, code, name, waste_percentage, kcal, protein_total, minerals_json) VALUES
    (1, 'M01', 'Mleko 2%', 0, 50, 3.4, '{"sodium": 44}'),
    (2, 'J07', 'Jabłko', 10, 52, 0.3, NULL),
    (4, NULL, 'Chleb żytni', 0, 220, 6.0, '');

INSERT INTO dishes (id, name, recipe_instructions, uid) VALUES
    (1, 'Zupa mleczna', 'Zagotować mleko.', 'eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee'),
    (2, 'Kanapka', NULL, NULL);

INSERT INTO dish_ingredients (dish_id, product_id, amount_grams) VALUES (1, 1, 250), (2, 4, 60);

-- Ids with gaps: the migrated order must follow the id, not the row count.
-- 1: one-level ward name, no uid yet.
-- 2: one-level ward name with Polish letters; has a uid, saved as pushed.
-- 3: already two-level and clean; has a uid, saved as pushed (stays so).
-- 5: individual diet whose ward looks like a one-level name: never split.
-- 8: soft-deleted one-level ward diet: its names stay as they are.
-- 13: empty uid.
-- 21: deleted left NULL, names with stray white space.
INSERT INTO diet_types (id, ward_name, diet_name, norms_json, is_individual, uid, dirty, deleted) VALUES
    (1, 'KPZ P01 Podstawowa', 'x', '{"kcal_max": 2200}', 0, NULL, 0, 0),
    (2, 'Żolim D03 Cukrzycowa', 'y', NULL, 0, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 0, 0),
    (3, 'Kardiologia', 'P01 Lekka', '{}', 0, 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 0, 0),
    (5, 'KPZ P01', 'Kowalski Jan', NULL, 1, 'cccccccccccccccccccccccccccccccc', 0, 0),
    (8, 'KPZ P02  Lekkostrawna', 'z', NULL, 0, 'dddddddddddddddddddddddddddddddd', 0, 1),
    (13, 'Chirurgia', 'P03 Płynna', NULL, 0, '', 0, 0),
    (21, '  Interna ', 'P04   Wątrobowa', NULL, 0, 'ffffffffffffffffffffffffffffffff', 0, NULL);

-- Day data. Pairs (date, diet) that must become sync rows:
-- (2024-03-01, 1), (2024-03-02, 3), (2024-03-03, 2).
-- (2024-03-01, 2) already has a sync row; the census row without a diet
-- is skipped.
INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) VALUES
    ('2024-03-01', 1, 12, 1),
    ('2024-03-01', 2, 7, 0),
    ('2024-03-04', NULL, 3, 0);

INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams) VALUES
    ('2024-03-01', 1, 'SNIADANIE', 1, 250),
    ('2024-03-01', 1, 'OBIAD', 2, 120.5),
    ('2024-03-02', 3, 'KOLACJA_II', 4, 60);

INSERT INTO menu_dish_texts (date, diet_id, meal_type, dish_text) VALUES
    ('2024-03-02', 3, 'OBIAD', 'Zupa pomidorowa'),
    ('2024-03-03', 2, 'SNIADANIE', 'Owsianka');

INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text) VALUES
    ('2024-03-01', 'SNIADANIE', 1, '3 l');

INSERT INTO day_plan_sync (date, diet_id, uid, updated_at, dirty, deleted) VALUES
    ('2024-03-01', 2, '2024-03-01__aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', '2024-03-01T10:00:00Z', 0, 0);
