<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScientificProvenance</name>
    <message>
        <source>UTC (site time zone missing or invalid)</source>
        <translation>UTC (Zeitzone des Standorts fehlt oder ist ungültig)</translation>
    </message>
    <message>
        <source>Model estimate from site, target and filter data; no image pixels are measured here. Displayed times: {basis}.</source>
        <translation>Modellschätzung aus Standort-, Ziel- und Filterdaten; hier werden keine Bildpixel gemessen. Angezeigte Zeiten: {basis}.</translation>
    </message>
    <message>
        <source>The model's night starts at mean solar noon from the longitude.</source>
        <translation>Die Modellnacht beginnt am mittleren Sonnenmittag aus der geografischen Länge.</translation>
    </message>
</context>
</TS>
