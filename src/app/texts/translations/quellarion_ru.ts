<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>AboutScreen</name>
    <message>
        <source>Тарифы и условия оплаты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Публичная оферта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Политика конфиденциальности</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Правила возврата</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Рекуррентные платежи</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контакты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О приложении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поддержка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Помощь и поддержка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Решить проблему прямо в приложении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал для поддержки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скопировать или сохранить для обращения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Чат с поддержкой в Telegram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Правовая информация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Работает на протоколе VLESS + Reality (ядро Xray). Надёжное шифрованное соединение.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CardPaymentDialog</name>
    <message>
        <source>Укажи корректный e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оплата картой / СБП</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Продлевать автоматически</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Можно отключить в любой момент</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail для чека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перейти к оплате</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CurrentLocationTile</name>
    <message>
        <source>Авто (быстрейший)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сам выберет живой сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сейчас: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Определяем сервер…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выберите сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверка…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2. Сменить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сменить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogButtons</name>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorBlock</name>
    <message>
        <source>Повторить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomeScreen</name>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О приложении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Меню</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вставить ссылку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сбросить аккаунт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сбросить аккаунт?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Будут удалены текущая подписка и привязка устройства. Приложение заведёт новый анонимный аккаунт. Действие необратимо.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить подписку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текущий ключ доступа будет удалён с устройства, VPN отключится. Аккаунт сохранится — доступ можно вернуть, оформив подписку заново или вставив сохранённую ссылку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключить автопродление?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автоматическое продление подписки будет отключено. Доступ сохранится до конца уже оплаченного периода — списаний больше не будет.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomeTexts</name>
    <message>
        <source>%1 Б/с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 КБ/с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 МБ/с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>До %1 · локаций: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локаций: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LabelTexts</name>
    <message>
        <source>Отключено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключение…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверка…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Недоступна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Недоступен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пинг не измерен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Авто (быстрейший)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сам выберет живой сервер и переключит при обрыве</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quellarion отключает VPN…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocationPicker</name>
    <message>
        <source>Переключаю на %1 — переподключаюсь…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Переключаю на авто-выбор — переподключаюсь…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogScreen</name>
    <message>
        <source>Журнал скопирован</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал сохранён</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось сохранить журнал</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал для поддержки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал помогает поддержке понять, что произошло. Ключи, коды, адреса подписки и почты в нём скрыты.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал пока пуст</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скопировать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить журнал</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OnboardingScreen</name>
    <message>
        <source>Вставить ссылку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Уже есть ссылка-подписка? Вставь её сюда (начинается с https://). Ссылку выдаёт наш Telegram-бот или сайт — после оплаты доступа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageBar</name>
    <message>
        <source>Назад</source>
        <translation type="unfinished"></translation>
    </message>
</context>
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
    <message>
        <source>Оплатить</source>
        <translation type="unfinished"></translation>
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
    <message>
        <source>Не удалось открыть страницу оплаты.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оплата ещё не поступила. Попробуй чуть позже.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оформить доступ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без оплаты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Платные тарифы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбери способ оплаты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Счёт создан</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оплати счёт в открывшемся окне. После оплаты доступ активируется автоматически — вернись и нажми «Проверить».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PowerButton</name>
    <message>
        <source>Отключить VPN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключить VPN</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProblemTexts</name>
    <message>
        <source>Сервер не отвечает. Проверь соединение и попробуй ещё раз.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет связи с сервером. Проверь интернет и попробуй ещё раз.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось найти свободные локальные порты для подключения.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windows не дал включить Kill Switch и защиту от утечек DNS. Подключение остановлено, чтобы трафик не шёл мимо VPN. Перезапусти Quellarion и попробуй ещё раз.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автозапуск работает, только когда Quellarion установлен в папку, которую могут менять лишь администраторы (например, Program Files). Установи его через установщик.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Что-то пошло не так. Попробуй позже.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хранилище ключей недоступно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хранилище ключей недоступно: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось подготовить шифрование настроек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл настроек нельзя прочитать без ключа, он сохранён как %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл настроек повреждён, он сохранён как %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл настроек нельзя прочитать и нельзя отложить: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось открыть файл настроек: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось сохранить настройки: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kill Switch не пускает трафик мимо VPN. Нажми кнопку питания, чтобы отключить VPN и вернуть интернет.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось прочитать настройки: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер не отвечает. Проверь соединение и нажми «Повторить».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось подготовить аккаунт: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось обновить: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось сбросить аккаунт: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось удалить подписку: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось отключить автопродление: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось создать счёт: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось загрузить тарифы: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось сохранить настройки: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вставь ссылку-подписку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ссылка-подписка должна начинаться с https://</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось загрузить подписку: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>По ссылке нет активной подписки. Проверь ссылку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вставь код доступа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось восстановить аккаунт: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сначала оформи или восстанови подписку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подписка не найдена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет активной подписки — оформи доступ.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нужно разрешение на VPN. Нажми «Повторить» и подтверди запрос.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запрос разрешения завис. Подожди секунду и нажми «Повторить».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет прав администратора: закрой Quellarion и запусти его от имени администратора.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось подключиться ни к одному серверу. Проверь интернет.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось подключиться. Проверь интернет и попробуй ещё раз.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка подключения: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка отключения: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось применить настройки. Подключись заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось применить настройки: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN-соединение прервалось. Подключись снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN потерял связь. Проверь интернет и подключись снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка переподключения: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ни один сервер не отвечает — продолжаем попытки подключиться.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ни один сервер не отвечает — продолжаем попытки. Kill Switch не пускает трафик мимо VPN, пока связь не вернётся.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер перестал отвечать. Выбери другую локацию и подключись снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер перестал отвечать — переключаемся</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN подключён при запуске.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PromoScreen</name>
    <message>
        <source>Шифрование</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скрытие IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Защита в Wi-Fi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без трекеров</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Высокая скорость</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Много стран</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Приватный и защищённый интернет на всех твоих устройствах</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Российские сервисы — банки, Госуслуги, маркетплейсы — работают напрямую и без замедления.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нажимая «Начать», вы соглашаетесь на обработку персональных данных для оказания услуги и подтверждаете, что используете сервис в законных целях.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Согласие на обработку ПДн</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Политика конфиденциальности</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начать</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecoveryScreen</name>
    <message>
        <source>Код скопирован</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аккаунт восстановлен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Восстановить по почте</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Если почта привязана — выслали ссылку-доступ на неё</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привязать почту</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось отправить код</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код из письма</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Почта привязана ✓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный код</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сначала оформи или восстанови подписку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код доступа</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ваш код доступа</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохраните его. На другом устройстве вставьте этот код, чтобы перенести подписку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скопировать код</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Восстановить на этом устройстве</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вставьте код доступа с другого устройства. Текущая привязка будет заменена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Восстановить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привязки для восстановления</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привяжите почту и Telegram — по ним доступ можно вернуть, даже если потеряете код и ссылку. Ни один оплаченный день не пропадёт.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Почта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не привязана</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привязать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привязан</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не привязан</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Готово</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Восстановить доступ по почте</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Root</name>
    <message>
        <source>Открыть ссылку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Применяю настройки — переподключаюсь…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Применится при подключении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автовыбор сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключаться к самому быстрому доступному серверу и автоматически переключаться при обрыве</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Российские сайты мимо VPN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Банки, госуслуги и другие РФ-сайты открываются напрямую (быстрее и без лишнего перенаправления)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запускать при входе в систему</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quellarion откроется автоматически после входа в Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключаться при запуске</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сразу поднимать VPN при открытии приложения (нужна активная подписка)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Блокировать интернет вне VPN на уровне фаервола (включается при подключении)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аккаунт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код доступа / восстановление</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перенести подписку на другое устройство</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Включить Kill Switch?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пока VPN подключён, весь трафик мимо туннеля будет блокироваться фаерволом Windows — при обрыве интернет не «утечёт» напрямую. Блокировка снимается автоматически при отключении VPN.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Включить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kill Switch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Splash</name>
    <message>
        <source>Подготавливаем безопасное подключение…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusLabel</name>
    <message>
        <source>СТАТУС</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SubscriptionCard</name>
    <message>
        <source>Автопродление отключено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось отключить — попробуйте позже</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подписка активна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Продлить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автопродление включено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Спишется автоматически перед концом срока</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить подписку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет активной подписки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оформить доступ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>У меня есть ссылка</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SupportScreen</name>
    <message>
        <source>📩 Не пришёл доступ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>🔌 Не подключается</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>💳 Оплатил, нет доступа</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>🐢 Тормозит / обрывает</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Можешь передать вопрос команде — нажми кнопку ниже, с тобой свяжутся.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Как с тобой связаться?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name@example.com или @username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Передать вопрос команде</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Привет! Выбери проблему кнопкой ниже — попробую починить сразу.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поддержка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Опиши проблему словами…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не помогло — передать команде</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Журнал для поддержки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оставь e-mail или ник в Telegram — иначе мы не сможем ответить на обращение из приложения.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TextPrompt</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::AppInfo</name>
    <message>
        <source>Версия %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::DeepLinkQueue</name>
    <message>
        <source>без адреса</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ссылка заменит текущую подписку на этом устройстве подпиской с сервера %1. Продолжить?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Код из ссылки заменит текущий аккаунт на этом устройстве. Продолжить?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ссылка отключит VPN. Продолжить?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подписка из ссылки активирована</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось активировать ссылку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аккаунт восстановлен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось восстановить аккаунт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус подписки обновлён</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::DesktopShell</name>
    <message>
        <source>Quellarion продолжает работать в трее и держит VPN включённым. Чтобы выйти, выбери «Выход» в меню значка.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::LegalTexts</name>
    <message>
        <source>Сервис НЕ является средством обхода блокировок и не предназначен для доступа к информации, ограниченной в соответствии с законодательством РФ.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервис НЕ предназначен для обхода блокировок. Назначение — шифрование трафика, приватность и корпоративный доступ.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Назначение сервиса — обеспечение конфиденциальности и безопасности передачи данных: шифрование соединения, защита в открытых сетях, безопасный удалённый доступ для сотрудников и организаций. Используя сервис, вы подтверждаете, что применяете его в законных целях.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::PaymentMethodModel</name>
    <message>
        <source>Карта / СБП</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visa, Mastercard, «Мир» и СБП</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CryptoBot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оплата в Telegram, без комиссии</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Любой криптокошелёк</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USDT/BTC/TON и др. — страница Heleket</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::SupportClient</name>
    <message>
        <source>Готово.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qrion::TrayIcon</name>
    <message>
        <source>Открыть Quellarion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
