<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ObjectTypes</name>
    <message>
        <source>Galaxy</source>
        <translation>Galaxie</translation>
    </message>
    <message>
        <source>Galaxy pair</source>
        <translation>Galaxienpaar</translation>
    </message>
    <message>
        <source>Galaxy triplet</source>
        <translation>Galaxientriplett</translation>
    </message>
    <message>
        <source>Galaxy group</source>
        <translation>Galaxiengruppe</translation>
    </message>
    <message>
        <source>Globular cluster</source>
        <translation>Kugelsternhaufen</translation>
    </message>
    <message>
        <source>Open cluster</source>
        <translation>Offener Sternhaufen</translation>
    </message>
    <message>
        <source>Cluster with nebula</source>
        <translation>Sternhaufen mit Nebel</translation>
    </message>
    <message>
        <source>Stellar association</source>
        <translation>Sternassoziation</translation>
    </message>
    <message>
        <source>Double star</source>
        <translation>Doppelstern</translation>
    </message>
    <message>
        <source>Star</source>
        <translation>Stern</translation>
    </message>
    <message>
        <source>Planetary nebula</source>
        <translation>Planetarischer Nebel</translation>
    </message>
    <message>
        <source>HII region</source>
        <translation>HII-Region</translation>
    </message>
    <message>
        <source>Emission nebula</source>
        <translation>Emissionsnebel</translation>
    </message>
    <message>
        <source>Reflection nebula</source>
        <translation>Reflexionsnebel</translation>
    </message>
    <message>
        <source>Dark nebula</source>
        <translation>Dunkelnebel</translation>
    </message>
    <message>
        <source>Nebula</source>
        <translation>Nebel</translation>
    </message>
    <message>
        <source>Supernova remnant</source>
        <translation>Supernova-Überrest</translation>
    </message>
    <message>
        <source>Nova</source>
        <translation>Nova</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
</context>
</TS>
