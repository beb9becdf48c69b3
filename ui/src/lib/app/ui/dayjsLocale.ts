// The kit's date pickers read dates through dayjs; its month and weekday names follow the Chinese locale. Every
// module with a picker imports this, so dayjs stays out of screens without one.
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';

dayjs.locale('zh-cn');
