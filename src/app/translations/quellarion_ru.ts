<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>PlanCard</name>
    <message numerus="yes">
        <source>%1 ₽ · %n дней</source>
        <translation>
            <numerusform>%1 ₽ · %n день</numerusform>
            <numerusform>%1 ₽ · %n дня</numerusform>
            <numerusform>%1 ₽ · %n дней</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>+%n дней в подарок</source>
        <translation>
            <numerusform>+%n день в подарок</numerusform>
            <numerusform>+%n дня в подарок</numerusform>
            <numerusform>+%n дней в подарок</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlansScreen</name>
    <message numerus="yes">
        <source>Попробовать %n дней бесплатно</source>
        <translation>
            <numerusform>Попробовать %n день бесплатно</numerusform>
            <numerusform>Попробовать %n дня бесплатно</numerusform>
            <numerusform>Попробовать %n дней бесплатно</numerusform>
        </translation>
    </message>
</context>
</TS>
