<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectPanels</name>
    <message>
        <source>limits the mosaic</source>
        <translation>begrenzt das Mosaik</translation>
    </message>
    <message>
        <source>capture goal reached</source>
        <translation>Aufnahmeziel erreicht</translation>
    </message>
    <message>
        <source>%1 short</source>
        <translation>%1 fehlen</translation>
    </message>
    <message>
        <source>Panel</source>
        <translation>Feld</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Capture goal</source>
        <translation>Aufnahmeziel</translation>
    </message>
    <message>
        <source>none set</source>
        <translation>keins gesetzt</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Last capture</source>
        <translation>Letzte Aufnahme</translation>
    </message>
    <message>
        <source>Standing</source>
        <translation>Stand</translation>
    </message>
    <message>
        <source>Panels</source>
        <translation>Felder</translation>
    </message>
    <message>
        <source>A mosaic goes as deep as its thinnest panel is exposed, so that one is first. The sum below says what the nights cost, which is a different question.</source>
        <translation>Ein Mosaik reicht so tief, wie sein dünnstes Feld belichtet ist, deshalb steht dieses zuerst. Die Summe darunter sagt, was die Nächte gekostet haben – eine andere Frage.</translation>
    </message>
    <message>
        <source>Not a mosaic</source>
        <translation>Kein Mosaik</translation>
    </message>
    <message>
        <source>This project holds no panels. Two projects become a mosaic through Merge, by answering that they are panels of one picture.</source>
        <translation>Dieses Projekt hat keine Felder. Zwei Projekte werden über „Zusammenführen“ zu einem Mosaik, indem man angibt, dass sie Felder eines Bildes sind.</translation>
    </message>
    <message>
        <source>reached</source>
        <translation>erreicht</translation>
    </message>
    <message>
        <source>none are set</source>
        <translation>keine gesetzt</translation>
    </message>
    <message>
        <source>Next: %1 · %2 short of its capture goal</source>
        <translation>Als Nächstes: %1 · %2 fehlen bis zum Aufnahmeziel</translation>
    </message>
    <message>
        <source>Next: %1 · the thinnest panel, and no capture goal is set</source>
        <translation>Als Nächstes: %1 · das dünnste Feld, und kein Aufnahmeziel ist gesetzt</translation>
    </message>
    <message>
        <source>Next: %1 · the thinnest panel, and no panel is short of its capture goal time</source>
        <translation>Als Nächstes: %1 · das dünnste Feld, und keinem Feld fehlt Zeit bis zu seinem Aufnahmeziel</translation>
    </message>
    <message>
        <source>Mosaic depth</source>
        <translation>Mosaiktiefe</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>Spanne</translation>
    </message>
    <message>
        <source>Nights cost</source>
        <translation>Kosten der Nächte</translation>
    </message>
    <message>
        <source>Capture goals</source>
        <translation>Aufnahmeziele</translation>
    </message>
</context>
</TS>
