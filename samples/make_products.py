#!/usr/bin/env python3
"""Writes samples/products.dbf and its memo file with Tessomar's own tessomar-dbf.

    python3 samples/make_products.py build/src/cli/tessomar-dbf

The table is made up: an Italian bakery's price list, in dBase III with a memo field, its
text in code page 1252 (accented letters, the euro sign, typographic quotes and dots).
"""
import json
import os
import subprocess
import sys

FIELDS = ("ID N(6,0), CODE C(8), NAME C(40), PRICE N(8,2), COST N(8,2), WEIGHT N(6,0), "
          "TAXABLE L, ACTIVE L, ADDED D, ORDER N(4,0), DESC M")

# name, price in euro, weight in grams, description
PRODUCTS = [
    ("Cornetto alla crema", 1.20, 70, "Sfoglia al burro, crema pasticcera fatta ogni mattina."),
    ("Cornetto integrale al miele", 1.30, 70, "Farina integrale e miele di acacia."),
    ("Bombolone", 1.50, 90, "Fritto al momento, ripieno di crema o marmellata."),
    ("Sfogliatella riccia", 2.20, 110, "Pasta sfoglia a ventaglio, ricotta e canditi."),
    ("Cannolo siciliano", 2.80, 120, "Cialda croccante riempita al momento: ricotta di pecora."),
    ("Maritozzo con la panna", 2.50, 130, "Il dolce romano della colazione, panna montata fresca."),
    ("Cantucci alle mandorle", 9.80, 500, "Biscotti di Prato, da inzuppare nel vin santo."),
    ("Amaretti morbidi", 12.50, 400, "Mandorle, zucchero e albume: niente farina."),
    ("Baci di dama", 14.00, 300, "Due biscotti di nocciola uniti dal cioccolato fondente."),
    ("Brutti ma buoni", 11.00, 300, "Nocciole tostate e meringa; brutti, ma… buoni."),
    ("Ricciarelli di Siena", 18.50, 350, "Pasta di mandorle e zucchero a velo, IGP."),
    ("Panforte margherita", 16.00, 450, "Frutta candita, mandorle e spezie, come a Siena."),
    ("Panettone classico", 24.00, 1000, "Lievitazione naturale di 36 ore, uvetta e canditi."),
    ("Pandoro di Verona", 22.00, 1000, "Soffice, con lo zucchero a velo in una bustina a parte."),
    ("Colomba pasquale", 23.00, 1000, "Glassa alle mandorle e granella di zucchero."),
    ("Pastiera napoletana", 28.00, 900, "Grano cotto, ricotta e fiori d’arancio."),
    ("Torta della nonna", 26.00, 900, "Frolla, crema al limone e pinoli."),
    ("Crostata di albicocche", 19.00, 800, "Confettura di albicocche della Val Venosta."),
    ("Crostata ai frutti di bosco", 24.50, 800, "Crema pasticcera e frutti di bosco freschi."),
    ("Tiramisù in vaschetta", 6.50, 250, "Savoiardi, caffè espresso e crema al mascarpone."),
    ("Zuppa inglese", 6.00, 250, "Pan di Spagna all’alchermes, crema gialla e al cioccolato."),
    ("Cassata siciliana", 32.00, 1000, "Pan di Spagna, ricotta, pasta reale e frutta candita."),
    ("Sbrisolona mantovana", 15.00, 500, "Si spezza con le mani, non con il coltello."),
    ("Torta caprese", 25.00, 800, "Mandorle e cioccolato, senza farina."),
    ("Bignè al caffè", 1.40, 40, "Pasta choux con crema al caffè."),
    ("Cannoncini alla crema", 1.30, 45, "Sfoglia arrotolata e crema pasticcera."),
    ("Zeppole di San Giuseppe", 2.60, 120, "Fritte o al forno, con crema e amarena."),
    ("Chiacchiere", 13.00, 300, "Per Carnevale: sottili, friabili, zucchero a velo."),
    ("Castagnole", 14.00, 300, "Palline fritte di Carnevale, alla vaniglia."),
    ("Pan dei morti", 17.00, 400, "Biscotto lombardo di novembre: fichi, cacao e mandorle."),
    ("Torrone morbido", 20.00, 300, "Miele, albume e nocciole del Piemonte."),
    ("Pane casereccio", 3.20, 1000, "Lievito madre, cotto nel forno a legna."),
    ("Pane di Altamura", 4.50, 1000, "Semola rimacinata di grano duro, DOP."),
    ("Ciabatta", 3.80, 500, "Alveolatura ampia, crosta sottile."),
    ("Rosetta", 0.60, 60, "Vuota dentro, croccante fuori: come a Roma."),
    ("Michetta milanese", 0.60, 60, "La sorella lombarda della rosetta."),
    ("Focaccia genovese", 14.00, 1000, "Olio extravergine ligure e sale grosso. Prezzo al kg."),
    ("Focaccia di Recco", 22.00, 1000, "Sottilissima, con stracchino. Prezzo al kg."),
    ("Pizza bianca romana", 12.00, 1000, "Olio e sale, da farcire con la mortadella."),
    ("Grissini torinesi", 6.50, 250, "Stirati a mano, lunghi un braccio."),
    ("Taralli pugliesi", 5.50, 300, "Al finocchietto, bolliti e poi cotti al forno."),
    ("Friselle", 4.80, 500, "Da bagnare e condire con pomodoro e origano."),
    ("Piadina romagnola", 1.80, 120, "Strutto o olio, come si preferisce a Rimini."),
    ("Carasau", 7.00, 400, "Il pane sottile dei pastori sardi."),
    ("Pane nero di Castelvetrano", 5.20, 800, "Farina di tumminia, dal colore scuro."),
    ("Pane al farro", 4.80, 700, "Farro dicocco della Garfagnana."),
    ("Pane senza glutine", 6.90, 400, "Preparato in un laboratorio separato."),
    ("Crackers al rosmarino", 4.20, 250, "Sottili, con olio e rosmarino."),
    ("Sfilatini al sesamo", 1.10, 120, "Piccoli filoni con semi di sesamo."),
    ("Pan brioche", 5.80, 500, "Per la colazione o i tramezzini."),
    ("Fette biscottate", 3.90, 400, "Tostate due volte, al malto d’orzo."),
    ("Biscotti al burro", 8.50, 400, "Burro di centrifuga, \"come una volta\"."),
    ("Krumiri", 11.50, 300, "I biscotti di Casale Monferrato, a forma di baffo."),
    ("Savoiardi", 7.20, 400, "Per il tiramisù fatto in casa."),
    ("Frollini al cacao", 8.00, 400, "Con cacao amaro olandese."),
    ("Torta paradiso", 17.50, 700, "Soffice come il nome promette."),
    ("Ciambellone", 12.00, 800, "La ciambella della domenica, marmorizzata."),
    ("Strudel di mele", 18.00, 900, "Mele renette, uvetta, pinoli e cannella."),
    ("Buccellato", 16.50, 700, "Fichi secchi e uvetta, dalla Sicilia."),
    ("Cartellate", 15.00, 400, "Al vincotto, per Natale in Puglia."),
    ("Pasticciotto leccese", 1.90, 100, "Frolla allo strutto e crema calda."),
    ("Babà al rum", 2.40, 90, "Bagnato nel rum; su richiesta alla crema."),
    ("Diplomatica", 27.00, 800, "Sfoglia, pan di Spagna e crema chantilly."),
    ("Millefoglie", 26.00, 800, "Tre strati di sfoglia e crema pasticcera."),
    ("Meringhe", 9.00, 200, "Bianche e leggere; €0,50 l’una al banco."),
    ("Gianduiotti", 30.00, 500, "Cioccolato alle nocciole, a forma di barchetta."),
    ("Confezione regalo", 35.00, 1500, "Scatola assortita: scegliete voi i dolci."),
]


def records():
    for number, (name, price, weight, description) in enumerate(PRODUCTS, start=1):
        # A few products are out of the range or not taxed, so that filters have something
        # to choose; costs are about 45 % of the price.
        yield {
            "ID": number,
            "CODE": f"P{number:04d}",
            "NAME": name,
            "PRICE": f"{price:.2f}",
            "COST": f"{price * 0.45:.2f}",
            "WEIGHT": weight,
            "TAXABLE": number % 7 != 0,
            "ACTIVE": number % 5 != 0,
            "ADDED": f"20{10 + number % 14:02d}-{1 + number % 12:02d}-{1 + number % 28:02d}",
            "ORDER": number * 10,
            "DESC": description,
        }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_products.py PATH/TO/tessomar-dbf")
    tool = sys.argv[1]
    folder = os.path.dirname(os.path.abspath(__file__))
    table = os.path.join(folder, "products.dbf")
    for old in ("products.dbf", "products.dbt"):
        if os.path.exists(os.path.join(folder, old)):
            os.remove(os.path.join(folder, old))
    subprocess.run([tool, "create", table, "--level", "3", "--fields", FIELDS], check=True)
    lines = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in records())
    subprocess.run([tool, "append", table], input=lines.encode("utf-8"), check=True,
                   stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
